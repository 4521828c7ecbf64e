#pragma once

#include <utility>

#include "netlane/Netlane.h"

// Installs a wait pulse on a netlane, or on anything that forwards one
// (SetWaitPulse, ClearWaitPulse), for the scope's lifetime.
template <class Owner> class CWaitPulseScope {
public:
    CWaitPulseScope(Owner& owner, CNetlane::WaitPulse pulse, int everyMs) : m_owner(owner) {
        m_owner.SetWaitPulse(std::move(pulse), everyMs);
    }
    ~CWaitPulseScope() { m_owner.ClearWaitPulse(); }
    CWaitPulseScope(const CWaitPulseScope&) = delete;
    CWaitPulseScope& operator=(const CWaitPulseScope&) = delete;

private:
    Owner& m_owner;
};
