/*
 * Gives the tests temporary folders, whole-file reading and writing, and the language resource
 * library. The two classes tie set-up and clean-up to an object's life: a folder is removed, and
 * the active library is unset, when the object goes.
 */
#include "TestSupport.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

CTempFolder::CTempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/arktest-XXXXXX";
    // mkdtemp writes the chosen name over the six X characters in place, so it needs a writable
    // buffer that ends in a zero.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()))
        m_path = std::string(buffer.data()) + "/";
}

CTempFolder::~CTempFolder() {
    // The path is empty when mkdtemp failed; then there is nothing to remove.
    if (m_path.empty())
        return;
    std::error_code ignored;
    // Read-only files and folders from the tests must not stop the clean-up.
    for (auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

void WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that can't be opened gives empty text, not an error.
    text << in.rdbuf();
    return text.str();
}

std::string CActiveResources::LibraryPath() {
    return std::string(ARK_PROGRAM_DIR) + "/libarkres.so";
}

CActiveResources::CActiveResources() {
    // A library that failed to load is not made active; tests ask Loaded() to find out.
    if (m_library.Load(LibraryPath()))
        SetActiveResourceLibrary(&m_library);
}

CActiveResources::~CActiveResources() {
    // Runs before the member m_library is destroyed, so the active pointer never refers to a
    // library that is gone.
    SetActiveResourceLibrary(nullptr);
}
