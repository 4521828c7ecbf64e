/*
 * Runs the accept loop of the simulated printer: one listening socket, plus a thread and a
 * connection object for each accepted client. Listen has to succeed before Serve, which polls the
 * socket, collects finished workers and starts new ones until the flag or the deadline ends it.
 * The worker list has no lock, so Serve and the destructor must not overlap.
 */
#include "MfpListener.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

CMfpListener::~CMfpListener() {
    StopAll();
}

bool CMfpListener::Listen(const std::string& host, int port, std::string& error) {
    sockaddr_storage address{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    // Tried as IPv4 first, then as IPv6; names are not resolved, so "localhost" ends in the error
    // below.
    if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v6;
    } else {
        error = "not an IP address: " + host;
        return false;
    }
    m_listener.Reset(::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int one = 1;
    if (m_listener.IsValid())
        ::setsockopt(m_listener.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (!m_listener.IsValid() ||
        ::bind(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(m_listener.Get(), 64) != 0) {
        error =
            "cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    }
    // Reset to the full storage size, as it was cut to one family's size for bind; getsockname
    // then gives the real port when 0 was asked for.
    length = sizeof address;
    ::getsockname(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
    return true;
}

void CMfpListener::Serve(const std::atomic<bool>& stop, int maxSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds);
    while (!stop.load()) {
        if (maxSeconds > 0 && std::chrono::steady_clock::now() >= deadline)
            break;
        pollfd p{m_listener.Get(), POLLIN, 0};
        // The 100 ms limit bounds how late an idle loop notices the stop flag or the deadline.
        int ready = ::poll(&p, 1, 100);
        ReapFinished();
        if (ready <= 0)
            continue;
        int fd = ::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        Worker& worker = m_workers.emplace_back();
        worker.connection = std::make_unique<CMfpConnection>(fd, m_config);
        // The thread holds a raw pointer, so a worker may be erased only after its join.
        CMfpConnection* connection = worker.connection.get();
        worker.thread = std::thread([connection] { connection->Run(); });
    }
    StopAll();
}

void CMfpListener::ReapFinished() {
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->connection->Finished()) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

// Tells every connection to stop before the first join, so they wind down side by side and no join
// waits on a client that stays connected.
void CMfpListener::StopAll() {
    for (Worker& worker : m_workers)
        worker.connection->Shutdown();
    for (Worker& worker : m_workers)
        if (worker.thread.joinable())
            worker.thread.join();
    m_workers.clear();
}
