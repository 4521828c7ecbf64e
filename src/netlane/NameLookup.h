#pragma once

#include <functional>
#include <memory>
#include <string>

struct addrinfo;

// Looks a host name up on a thread of its own, so that the thread that needs
// the address waits for it as for any other event: bounded and cancellable.
// getaddrinfo itself takes neither a limit nor a signal. A waiter that gives
// up leaves the look-up to end by itself: the helper thread and the waiter
// share its state, and whichever lets go last frees the result.
class CNameLookup {
public:
    // getaddrinfo's signature and contract: 0 and a list that freeaddrinfo
    // frees, or an EAI_ number.
    using Resolver = std::function<int(const char* host, const char* service, const addrinfo* hints,
                                       addrinfo** result)>;
    using AddressList = std::unique_ptr<addrinfo, void (*)(addrinfo*)>;

    CNameLookup() = default;
    ~CNameLookup() = default;
    CNameLookup(const CNameLookup&) = delete;
    CNameLookup& operator=(const CNameLookup&) = delete;

    // Starts the look-up; an empty resolver is the system's getaddrinfo.
    // False when no helper thread could be started.
    [[nodiscard]] bool Start(Resolver resolver, const std::string& host, const std::string& service,
                             const addrinfo& hints);
    // Readable once the look-up has ended; -1 before Start.
    int ReadyFd() const;
    // Once ReadyFd is readable: the resolver's result number; on 0 the list
    // goes to out.
    [[nodiscard]] int Take(AddressList& out);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
