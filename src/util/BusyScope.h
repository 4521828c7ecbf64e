#pragma once

// A wait cursor for the life of the scope, on anything with SetBusy(bool)
// (the job view, the application shell); a null target shows none.
template <typename Target> class CBusyScope {
public:
    explicit CBusyScope(Target* target) : m_target(target) {
        if (m_target != nullptr)
            m_target->SetBusy(true);
    }
    ~CBusyScope() {
        if (m_target != nullptr)
            m_target->SetBusy(false);
    }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

private:
    Target* m_target;
};
