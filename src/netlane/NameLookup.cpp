/*
 * Runs one name look-up on a detached thread and reports its end through an eventfd. Start
 * launches the thread, the caller polls ReadyFd, and Take then collects the result. The thread
 * holds its own reference to the shared state, so the CNameLookup may be destroyed at any moment.
 */
#include "netlane/NameLookup.h"

#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <netdb.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "util/UniqueFd.h"

struct CNameLookup::Shared {
    CUniqueFd ready{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    std::mutex lock; // guards rc and list
    int rc = EAI_FAIL;
    addrinfo* list = nullptr;

    Shared() = default;
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    // Frees a list that Take never collected.
    ~Shared() {
        if (list)
            ::freeaddrinfo(list);
    }
};

namespace {

// An exception leaving the detached thread would end the process, so it becomes an error number.
int Resolve(const CNameLookup::Resolver& resolver, const std::string& host,
            const std::string& service, const addrinfo& hints, addrinfo** list) {
    try {
        return resolver ? resolver(host.c_str(), service.c_str(), &hints, list)
                        : ::getaddrinfo(host.c_str(), service.c_str(), &hints, list);
    } catch (...) {
        return EAI_FAIL;
    }
}

} // namespace

bool CNameLookup::Start(Resolver resolver, const std::string& host, const std::string& service,
                        const addrinfo& hints) {
    auto shared = std::make_shared<Shared>();
    if (!shared->ready.IsValid())
        return false;
    try {
        // Everything is captured by value, because the caller's strings may be gone before the
        // thread reads them.
        std::thread([shared, resolver = std::move(resolver), host, service, hints] {
            addrinfo* list = nullptr;
            const int rc = Resolve(resolver, host, service, hints, &list);
            {
                std::lock_guard guard(shared->lock);
                shared->rc = rc;
                if (rc == 0)
                    shared->list = list;
                else if (list)
                    ::freeaddrinfo(list);
            }
            // Signalled after the result is stored, so whoever sees the descriptor readable finds
            // it complete.
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t written = ::write(shared->ready.Get(), &one, sizeof one);
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    m_shared = std::move(shared);
    return true;
}

int CNameLookup::ReadyFd() const {
    return m_shared ? m_shared->ready.Get() : -1;
}

int CNameLookup::Take(AddressList& out) {
    if (!m_shared)
        return EAI_FAIL;
    std::lock_guard guard(m_shared->lock);
    // The list is handed over once; a second Take returns 0 again but leaves out empty.
    if (m_shared->rc == 0)
        out.reset(std::exchange(m_shared->list, nullptr));
    return m_shared->rc;
}
