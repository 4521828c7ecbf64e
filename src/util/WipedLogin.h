#pragma once

#include "util/BoxLogin.h"

// A login record, zeroed at first, whose password is wiped when it goes.
class CWipedLogin {
public:
    CWipedLogin();
    ~CWipedLogin();
    CWipedLogin(const CWipedLogin&) = delete;
    CWipedLogin& operator=(const CWipedLogin&) = delete;

    BoxLogin& Get() { return m_login; }
    const BoxLogin& Get() const { return m_login; }

private:
    BoxLogin m_login;
};
