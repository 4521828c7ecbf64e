#include "util/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kSocketName = "window.sock";

std::string SafeFileName(const std::string& name) {
    std::string result;
    for (unsigned char c : name)
        result += std::isalnum(c) || c == '-' || c == '.' ? static_cast<char>(c) : '_';
    return result.empty() ? "instance" : result;
}

// The folder must be ours and closed to others: /tmp is shared.
bool EnsurePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

} // namespace

std::string GetInstanceRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime && *runtime == '/') {
        const std::string base = runtime;
        folder = base + (base.back() == '/' ? "" : "/") + "arkleto";
    } else {
        folder = "/tmp/arkleto-" + std::to_string(::getuid());
    }
    if (!EnsurePrivateFolder(folder))
        return {};
    return folder + "/";
}

CSingleInstance::~CSingleInstance() {
    Release();
}

bool CSingleInstance::Claim(const std::string& name) {
    Release();
    const std::string folder = GetInstanceRuntimeFolder();
    if (folder.empty())
        return false;
    const std::string lockPath = folder + SafeFileName(name) + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    m_lockPath = lockPath;

    // Holding the lock, a socket left by a crashed run is stale.
    const std::string socketPath = folder + kSocketName;
    sockaddr_un address{};
    const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd >= 0 && FillAddress(socketPath, address)) {
        ::unlink(socketPath.c_str());
        if (::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listenFd, 4) == 0) {
            m_listenFd = listenFd;
            m_socketPath = socketPath;
            return true;
        }
    }
    if (listenFd >= 0)
        ::close(listenFd);
    // The claim stands without the socket; only activation is lost.
    return true;
}

void CSingleInstance::Release() {
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(m_socketPath.c_str());
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd); // closing drops the flock
    m_listenFd = -1;
    m_lockFd = -1;
    m_lockPath.clear();
    m_socketPath.clear();
}

bool CSingleInstance::TakeActivationRequest() {
    if (m_listenFd < 0)
        return false;
    bool requested = false;
    for (;;) {
        const int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            break;
        pollfd waitFor{client, POLLIN, 0};
        char buffer[256];
        if (::poll(&waitFor, 1, 200) > 0) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer - 1, 0);
            if (got > 0 && std::strncmp(buffer, "ACTIVATE", 8) == 0)
                requested = true;
        }
        ::close(client);
    }
    return requested;
}

bool ActivateWindow(const std::string& className, const std::string& title) {
    const std::string folder = GetInstanceRuntimeFolder();
    if (folder.empty())
        return false;
    sockaddr_un address{};
    if (!FillAddress(folder + kSocketName, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool sent = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::string request = "ACTIVATE " + className + "\t" + title + "\n";
        if (request.size() > 255)
            request.resize(255);
        sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(request.size());
    }
    ::close(fd);
    return sent;
}
