/*
 * Answers start-up's platform checks with constants; HasEnoughResources compares 99 with 10,
 * giving true.
 */
#include "util/OsVersion.h"

namespace {

constexpr int kLinuxOsVersion = 0x107;
constexpr int kFreeResources = 99;

} // namespace

int GetOsVersion() {
    return kLinuxOsVersion;
}

int GetFreeResourcePercent() {
    return kFreeResources;
}

bool HasEnoughResources() {
    return GetFreeResourcePercent() > 10;
}
