/*
 * Closes a client's data transfer at scope end, dropping the open mark before CloseTransfer so one
 * opening is closed at most once.
 */
#include "ftp/TransferGuard.h"

#include "ftp/FtpClient.h"

CTransferGuard::~CTransferGuard() {
    Close(1);
}

int CTransferGuard::Open(const char* name, int direction) {
    m_open = m_client.OpenTransfer(name, direction) == 1;
    return m_open ? 1 : 0;
}

int CTransferGuard::Close(int afterError) {
    if (!m_open) {
        return 1;
    }
    m_open = false;
    return m_client.CloseTransfer(afterError);
}
