#pragma once

// Keeps a loopback TCP port that a test's simulator gave up: bound but not
// listening, so that a connection there is refused as if nothing were there,
// and no server or client of a test running beside it is given the port by
// the kernel meanwhile (the test may want the port back, or must see it
// refuse).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class CPortHold {
public:
    explicit CPortHold(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        // SO_REUSEADDR: the stopped server's connections may still wait out
        // their time on the port.
        if (m_fd < 0 || ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
            ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            Release();
    }
    ~CPortHold() { Release(); }
    CPortHold(const CPortHold&) = delete;
    CPortHold& operator=(const CPortHold&) = delete;

    bool Held() const { return m_fd >= 0; }
    // Gives the port up, just before the test starts a server on it again.
    void Release() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};
