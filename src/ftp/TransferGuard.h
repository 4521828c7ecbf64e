#pragma once

class CFtpClient;

// Owns one open data transfer of a client and closes it on scope exit
// unless Close or Release came first. A transfer left that way did not end
// as the server meant, so that close cuts it short (CloseTransfer with
// afterError 1: the final reply gets the short wait).
class CTransferGuard {
public:
    explicit CTransferGuard(CFtpClient& client) : m_client(client) {}
    ~CTransferGuard();
    CTransferGuard(const CTransferGuard&) = delete;
    CTransferGuard& operator=(const CTransferGuard&) = delete;

    // The client's OpenTransfer; on 1 the transfer is the guard's.
    [[nodiscard]] int Open(const char* name, int direction);
    bool IsOpen() const { return m_open; }
    // Closes the transfer now (afterError as CloseTransfer takes it) and
    // gives CloseTransfer's result; 1 when none is open.
    int Close(int afterError);
    // The transfer stays open and is no longer the guard's to close.
    void Release() { m_open = false; }
    CFtpClient& Client() { return m_client; }

private:
    CFtpClient& m_client;
    bool m_open = false;
};
