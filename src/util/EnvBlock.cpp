/*
 * Measures a string block by scanning for two adjacent zeros.
 */
#include "util/EnvBlock.h"

long EnvBlockLength(const char* block) {
    if (!block)
        return -1;
    const char* p = block;
    while (p[0] != '\0' || p[1] != '\0')
        ++p;
    return static_cast<long>(p - block) + 2;
}
