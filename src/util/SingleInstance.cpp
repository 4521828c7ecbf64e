/*
 * Keeps one running instance per user and claimed name by holding a flock on a file in a private
 * folder, and lets a later start reach the holder over a local socket. Claim takes the lock first
 * and only then touches the socket; Release undoes this in reverse. ActivateWindow connects to the
 * socket and sends one line, which TakeActivationRequest picks up when the owner polls.
 */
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
#include <utility>

#include "util/FileSystem.h"
#include "util/Paths.h"
#include "util/UniqueFd.h"

namespace {

constexpr const char* kSocketName = "window.sock";

std::string SafeFileName(const std::string& name) {
    std::string result;
    // A slash becomes '_' as well, so the name cannot lead out of the folder: "My App/2" gives
    // "My_App_2".
    for (unsigned char c : name)
        result += std::isalnum(c) || c == '-' || c == '.' ? static_cast<char>(c) : '_';
    return result.empty() ? "instance" : result;
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // A path that exactly fills sun_path is refused too, because the terminating zero left by
    // memset needs the last byte.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return true;
}

} // namespace

std::string GetInstanceRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    // A relative value is ignored, since it would name a different folder for each working
    // directory.
    if (runtime && *runtime == '/') {
        const std::string base = runtime;
        folder = base + (base.back() == '/' ? "" : "/") + "arkleto";
    } else {
        // Always /tmp, whatever TMPDIR says: every start of this user must
        // meet the same lock.
        folder = SetTrailingSlash(UserTempFolderPath("/tmp/", ::geteuid()), false);
    }
    if (!EnsurePrivateFolder(folder, ::geteuid()))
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
    CUniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.IsValid() || ::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    // Until this move the local descriptor closes itself on the failure return, so a failed claim
    // leaves the object unclaimed.
    m_lockFd = std::move(lock);
    m_lockPath = lockPath;

    // Holding the lock, a socket left by a crashed run is stale.
    const std::string socketPath = folder + kSocketName;
    sockaddr_un address{};
    CUniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener.IsValid() && FillAddress(socketPath, address)) {
        ::unlink(socketPath.c_str());
        if (::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener.Get(), 4) == 0) {
            m_listenFd = std::move(listener);
            m_socketPath = socketPath;
            return true;
        }
    }
    // The claim stands without the socket; only activation is lost.
    return true;
}

void CSingleInstance::Release() {
    // The socket goes while the lock is still held. Once the lock is free, another start may bind
    // its own socket at this path, and a late unlink would delete that one.
    if (m_listenFd.IsValid()) {
        m_listenFd.Close();
        ::unlink(m_socketPath.c_str());
    }
    // The lock file stays on disk: removing it would let one process hold the old inode while
    // another locks a new file of the same name.
    m_lockFd.Close(); // closing drops the flock
    m_lockPath.clear();
    m_socketPath.clear();
}

bool CSingleInstance::TakeActivationRequest() {
    if (!m_listenFd.IsValid())
        return false;
    bool requested = false;
    for (;;) {
        // The listener is non-blocking, so an empty queue makes accept4 fail and ends the loop.
        // Several waiting requests merge into one true result.
        const CUniqueFd client(::accept4(m_listenFd.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.IsValid())
            break;
        pollfd waitFor{client.Get(), POLLIN, 0};
        char buffer[256];
        // The accepted socket does not inherit the non-blocking flag, so poll limits the wait for
        // a silent client to 200 ms.
        if (::poll(&waitFor, 1, 200) > 0) {
            const ssize_t got = ::recv(client.Get(), buffer, sizeof buffer - 1, 0);
            if (got > 0 && std::strncmp(buffer, "ACTIVATE", 8) == 0)
                requested = true;
        }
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
    const CUniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.IsValid() ||
        ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return false;
    std::string request = "ACTIVATE " + className + "\t" + title + "\n";
    // Fits the receiver's 256-byte buffer less one; a cut only shortens the title or class name,
    // never the leading "ACTIVATE" it tests for.
    if (request.size() > 255)
        request.resize(255);
    return ::send(fd.Get(), request.data(), request.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(request.size());
}
