// A resource library for the tests: the program's own, except that the
// details header's sort arrows (icons 170 and 171) are missing.
#include <dlfcn.h>

#include "ArkRes.h"

namespace {

constexpr unsigned kResourceIcon = 3;

struct RealLibrary {
    const char* (*version)() = nullptr;
    const char* (*text)(unsigned) = nullptr;
    int (*find)(unsigned, unsigned, const void**, unsigned long*) = nullptr;
};

template <typename Function> void Resolve(void* handle, const char* name, Function& out) {
    out = reinterpret_cast<Function>(dlsym(handle, name));
}

// Loaded once and kept for the life of the process: the texts and images
// handed out point into it.
const RealLibrary& Real() {
    static const RealLibrary real = [] {
        RealLibrary library;
        void* handle = dlopen(ARK_REAL_RESOURCES, RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) {
            Resolve(handle, "ArkRes_GetProductVersion", library.version);
            Resolve(handle, "ArkRes_LoadString", library.text);
            Resolve(handle, "ArkRes_FindResource", library.find);
        }
        return library;
    }();
    return real;
}

} // namespace

extern "C" const char* ArkRes_GetProductVersion(void) {
    return Real().version != nullptr ? Real().version() : "";
}

extern "C" const char* ArkRes_LoadString(unsigned id) {
    return Real().text != nullptr ? Real().text(id) : nullptr;
}

extern "C" int ArkRes_FindResource(unsigned id, unsigned type, const void** data,
                                   unsigned long* size) {
    if (type == kResourceIcon && (id == 170 || id == 171))
        return 0;
    return Real().find != nullptr ? Real().find(id, type, data, size) : 0;
}
