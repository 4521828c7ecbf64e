#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Resource types, with the values the other platform used.
inline constexpr uint32_t kResourceCursor = 1;
inline constexpr uint32_t kResourceBitmap = 2;
inline constexpr uint32_t kResourceIcon = 3;

// The language resource library: a separately loaded shared object
// (libarkres.so) with a product version, texts keyed by numeric ID and
// icons/bitmaps keyed by ID. It exports the C functions declared in
// res/ArkRes.h. Movable, not copyable; unloads itself when destroyed.
class CResourceLibrary {
public:
    CResourceLibrary() = default;
    ~CResourceLibrary();
    CResourceLibrary(const CResourceLibrary&) = delete;
    CResourceLibrary& operator=(const CResourceLibrary&) = delete;
    CResourceLibrary(CResourceLibrary&& other) noexcept;
    CResourceLibrary& operator=(CResourceLibrary&& other) noexcept;

    // Loads the file and resolves its exports; false when the file cannot be
    // loaded or lacks an export (nothing stays loaded then).
    bool Load(const std::string& path);
    void Unload();
    bool IsLoaded() const { return m_handle != nullptr; }
    const std::string& Path() const { return m_path; }

    // False when not loaded or the ID has no text.
    bool GetText(uint32_t id, std::string& out) const;
    // The library's own product version, "" when not loaded.
    std::string GetProductVersion() const;
    bool FindResource(uint32_t id, uint32_t type, const void** data, std::size_t* size) const;

private:
    void* m_handle = nullptr;
    std::string m_path;
    const char* (*m_getVersion)() = nullptr;
    const char* (*m_getText)(unsigned) = nullptr;
    int (*m_findResource)(unsigned, unsigned, const void**, unsigned long*) = nullptr;
};

// The library every lookup (LoadText, FindLibraryResource) goes to; nullptr
// when none. The caller keeps ownership (CAppSettings holds the library).
void SetActiveResourceLibrary(const CResourceLibrary* library);
const CResourceLibrary* GetActiveResourceLibrary();

// Lookups in the active library. The text, or "" when missing (or no
// library is loaded).
std::string LoadText(uint32_t stringId);
[[nodiscard]] bool TryLoadText(uint32_t stringId, std::string& out);
// LoadText of stringId formatted printf-style with the arguments; "" when
// the text is missing.
std::string FormatText(uint32_t stringId, ...);
// Finds a resource (type: kResourceCursor, kResourceBitmap, kResourceIcon);
// false when no library is loaded or the resource is missing. data/size,
// when given, receive the bytes (PNG or BMP file image), valid while the
// library stays loaded.
[[nodiscard]] bool FindLibraryResource(uint32_t id, uint32_t type, const void** data = nullptr,
                                       std::size_t* size = nullptr);
