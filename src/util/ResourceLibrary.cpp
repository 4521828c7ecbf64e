/*
 * Wraps a library opened with dlopen and serves its texts and binary resources through one
 * process-wide active pointer. Load fills the handle and the function pointers together,
 * SetActiveResourceLibrary publishes the object, and the free functions then fetch the active
 * library on each lookup and pass the request to its methods. The active pointer owns nothing:
 * moving a library carries the registration along, while unloading or destroying it withdraws the
 * registration, so later lookups give false or an empty text.
 */
#include "util/ResourceLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <utility>

#include "util/PrintfFormat.h"

namespace {

std::atomic<const CResourceLibrary*> g_active{nullptr};

// T is deduced from the variable passed in, so the symbol gets the signature that variable
// declares. dlsym cannot check it, so the declared pointer types must match the exports exactly.
template <typename T> bool Resolve(void* handle, const char* name, T& out) {
    out = reinterpret_cast<T>(dlsym(handle, name));
    return out != nullptr;
}

} // namespace

CResourceLibrary::~CResourceLibrary() {
    Unload();
}

CResourceLibrary::CResourceLibrary(CResourceLibrary&& other) noexcept {
    *this = std::move(other);
}

CResourceLibrary& CResourceLibrary::operator=(CResourceLibrary&& other) noexcept {
    if (this != &other) {
        Unload();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_path = std::move(other.m_path);
        m_getVersion = std::exchange(other.m_getVersion, nullptr);
        m_getText = std::exchange(other.m_getText, nullptr);
        m_findResource = std::exchange(other.m_findResource, nullptr);
        // Unload has already withdrawn a registration of this object. If the source was the active
        // one, the registration must follow the handle, or lookups would find an emptied library.
        if (g_active.load() == &other)
            g_active.store(this);
    }
    return *this;
}

// Unloads first, so a failed Load also drops the library held before. That withdraws an active
// registration too: after reloading, SetActiveResourceLibrary has to be called again.
bool CResourceLibrary::Load(const std::string& path) {
    Unload();
    if (path.empty())
        return false;
    // RTLD_LOCAL keeps the library's symbols out of the program's way.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
    decltype(m_getVersion) getVersion = nullptr;
    decltype(m_getText) getText = nullptr;
    decltype(m_findResource) findResource = nullptr;
    if (!Resolve(handle, "ArkRes_GetProductVersion", getVersion) ||
        !Resolve(handle, "ArkRes_LoadString", getText) ||
        !Resolve(handle, "ArkRes_FindResource", findResource)) {
        dlclose(handle);
        return false;
    }
    // The members are set only after all three exports resolved, so a non-null m_handle means each
    // function pointer can be called.
    m_handle = handle;
    m_path = path;
    m_getVersion = getVersion;
    m_getText = getText;
    m_findResource = findResource;
    return true;
}

void CResourceLibrary::Unload() {
    // Withdrawn before dlclose, so that a new lookup cannot pick up function pointers into code
    // that is gone.
    if (g_active.load() == this)
        g_active.store(nullptr);
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
    m_path.clear();
    m_getVersion = nullptr;
    m_getText = nullptr;
    m_findResource = nullptr;
}

bool CResourceLibrary::GetText(uint32_t id, std::string& out) const {
    if (!m_handle)
        return false;
    const char* text = m_getText(id);
    if (!text)
        return false;
    // Copied, so the text outlives the library; on failure out keeps its old value.
    out = text;
    return true;
}

std::string CResourceLibrary::GetProductVersion() const {
    if (!m_handle)
        return {};
    const char* version = m_getVersion();
    return version ? version : "";
}

bool CResourceLibrary::FindResource(uint32_t id, uint32_t type, const void** data,
                                    std::size_t* size) const {
    if (!m_handle)
        return false;
    const void* bytes = nullptr;
    unsigned long length = 0;
    // Any result but 1, or a null pointer, counts as missing, and neither output is written then.
    if (m_findResource(id, type, &bytes, &length) != 1 || !bytes)
        return false;
    if (data)
        *data = bytes;
    if (size)
        *size = length;
    return true;
}

void SetActiveResourceLibrary(const CResourceLibrary* library) {
    g_active.store(library && library->IsLoaded() ? library : nullptr);
}

const CResourceLibrary* GetActiveResourceLibrary() {
    const CResourceLibrary* library = g_active.load();
    return library && library->IsLoaded() ? library : nullptr;
}

bool TryLoadText(uint32_t stringId, std::string& out) {
    const CResourceLibrary* library = GetActiveResourceLibrary();
    if (!library)
        return false;
    return library->GetText(stringId, out);
}

std::string LoadText(uint32_t stringId) {
    std::string text;
    if (!TryLoadText(stringId, text))
        return {};
    return text;
}

std::string FormatText(uint32_t stringId, ...) {
    std::string format;
    if (!TryLoadText(stringId, format))
        return {};
    va_list args;
    va_start(args, stringId);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::string result = FormatV(format.c_str(), args);
#pragma GCC diagnostic pop
    va_end(args);
    return result;
}

bool FindLibraryResource(uint32_t id, uint32_t type, const void** data, std::size_t* size) {
    const CResourceLibrary* library = GetActiveResourceLibrary();
    if (!library)
        return false;
    return library->FindResource(id, type, data, size);
}
