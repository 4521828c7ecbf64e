/*
 * Zeroes the whole record at construction, but passes only its password to WipeMemory at
 * destruction.
 */
#include "util/WipedLogin.h"

#include <cstring>

#include "util/SecretWipe.h"

CWipedLogin::CWipedLogin() {
    std::memset(&m_login, 0, sizeof m_login);
}

CWipedLogin::~CWipedLogin() {
    WipeMemory(m_login.password, sizeof m_login.password);
}
