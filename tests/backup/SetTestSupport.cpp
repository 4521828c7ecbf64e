/*
 * Implements the helpers the set and cache tests share: a scratch folder that cleans up after
 * itself, a fake disk size, the loading of message texts, and small functions that read, write,
 * stamp and size files.
 */
#include "SetTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "util/ResourceLibrary.h"

CScratchFolder::CScratchFolder() {
    std::string pattern = std::string(ARK_PROGRAM_DIR) + "/../scratch-XXXXXX";
    std::filesystem::create_directories(std::string(ARK_PROGRAM_DIR) + "/..");
    // mkdtemp rewrites the X's in place, so it needs a writable, terminated buffer. If it fails,
    // m_path stays empty and the destructor does nothing.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) {
        m_path = std::filesystem::canonical(buffer.data()).string();
    }
}

CScratchFolder::~CScratchFolder() {
    if (m_path.empty()) {
        return;
    }
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // chmod follows links and would change a target outside the folder. Directories get their
        // mode before the iterator enters them, so restricted ones can be read and emptied.
        if (!it->is_symlink()) {
            ::chmod(it->path().c_str(), 0755);
        }
    }
    std::filesystem::remove_all(m_path, ec);
}

bool CFakeSpace::Query(const std::string&, DiskSpaceInfo& out) {
    if (!ok) {
        return false;
    }
    out.totalBytes = totalBytes;
    out.freeBytes = freeBytes;
    out.availableBytes = freeBytes;
    out.blockSize = 4096;
    return true;
}

void LoadResourcesIfBuilt() {
    // Static because the active library is registered by raw pointer. A failed Load is not
    // retried; a missing file is looked for again on the next call.
    static std::unique_ptr<CResourceLibrary> library;
    if (library) {
        return;
    }
    const std::string path = std::string(ARK_PROGRAM_DIR) + "/libarkres.so";
    if (::access(path.c_str(), R_OK) != 0) {
        return;
    }
    library = std::make_unique<CResourceLibrary>();
    if (library->Load(path)) {
        SetActiveResourceLibrary(library.get());
    }
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The mode is reset first so that a read-only file can be overwritten; for a new file that chmod
// simply fails.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    ::chmod(path.c_str(), 0644);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Stamping also sets the status change time to now, which the cache tests use as the download
// time.
void SetModificationTime(const std::string& path, int64_t t) {
    const timespec times[2] = {{static_cast<time_t>(t), 0}, {static_cast<time_t>(t), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void MakeSizedFile(const std::string& path, int64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        if (::ftruncate(fd, size) != 0) {
            std::perror("ftruncate");
        }
        ::close(fd);
    }
}
