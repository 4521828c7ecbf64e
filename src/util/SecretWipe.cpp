/*
 * Overwrites secrets with explicit_bzero; a string is wiped before clear, which alone would leave
 * its characters in the buffer.
 */
#include "util/SecretWipe.h"

#include <cstring>

#include <sys/prctl.h>

void WipeMemory(void* data, std::size_t size) {
    if (data != nullptr && size > 0)
        explicit_bzero(data, size);
}

void WipeSecret(std::string& secret) {
    WipeMemory(secret.data(), secret.size());
    secret.clear();
}

void KeepOutOfCoreDumps() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
