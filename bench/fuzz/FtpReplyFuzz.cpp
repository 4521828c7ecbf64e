// libFuzzer target for the FTP reply reader: a printer on a loopback socket
// answers the client's greeting, login and a few commands with the input's
// bytes, then closes. Whatever it sends, each step ends (no wait past the
// end of the input) with a result the client can stand on.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "ftp/FtpClient.h"

namespace {

// The listening socket, made once per process.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 4) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd); }
};

// Accepts one connection, sends the bytes, closes its sending side and
// drains what the client sends until it hangs up.
void Answer(int listenFd, const uint8_t* data, size_t size) {
    const int fd = ::accept(listenFd, nullptr, nullptr);
    if (fd < 0)
        return;
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    char drain[512];
    while (::recv(fd, drain, sizeof drain, 0) > 0) {
    }
    ::close(fd);
}

void TalkTo(int port) {
    CFtpClient client;
    (void)client.SetPauseMs(0);
    (void)client.SetTrace(0);
    (void)client.SetReconnect(0);
    (void)client.SetConnectTimeout(2);
    if (!client.Connect("127.0.0.1", "boxlist", "secret", port))
        return;
    std::string name, rest, host, text;
    int code = 0, pasvPort = 0;
    (void)client.GetSystemName(name, rest);
    (void)client.Pasv(host, pasvPort);
    // The code is read like atoi ("-30 ok" is -30), so any value may come.
    (void)client.Command("NOOP", code, text, 1);
    (void)client.ChangeDir("SCAN01");
    (void)client.Disconnect(1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Listener listener;
    std::thread printer(Answer, listener.fd, data, size);
    TalkTo(listener.port);
    printer.join();
    return 0;
}
