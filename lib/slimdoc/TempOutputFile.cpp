/*
 * Builds a file under a temporary name beside its destination and swaps it in by rename. The calls
 * run in order: Create, writing through the stream with Size and Restart as needed, Finish, then
 * Commit. A non-null stream marks a file still being written, and the destructor closes it and
 * unlinks whatever was not committed.
 */
#include "slimdoc/TempOutputFile.h"

#include <cstdlib>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The process's umask without changing it (umask() would, for a moment,
// for every thread).
mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    return 022;
}

// Gives "out" for "out/a.pdf", "/" for "/a.pdf" and "." for "a.pdf". Staying in that folder
// matters because rename cannot cross file systems.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

CTempOutputFile::~CTempOutputFile() {
    if (m_stream)
        std::fclose(m_stream);
    if (!m_path.empty() && !m_committed)
        ::unlink(m_path.c_str());
}

int CTempOutputFile::Create(const std::string& destination) {
    m_destination = destination;
    m_folder = FolderOf(destination);
    std::string pattern = m_folder + "/.slimdoc-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkostemp creates with O_EXCL: an existing file is never taken over.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return 0;
    // Set before fdopen, so the destructor also removes the file when fdopen fails.
    m_path = name.data();
    m_stream = ::fdopen(fd, "wb");
    if (!m_stream) {
        ::close(fd);
        return 0;
    }
    return 1;
}

int CTempOutputFile::Restart() {
    if (!m_stream || std::fflush(m_stream) != 0 || ::ftruncate(::fileno(m_stream), 0) != 0)
        return 0;
    std::rewind(m_stream);
    return 1;
}

long long CTempOutputFile::Size() const {
    struct stat st {};
    if (!m_stream || std::fflush(m_stream) != 0 || ::fstat(::fileno(m_stream), &st) != 0)
        return -1;
    return static_cast<long long>(st.st_size);
}

int CTempOutputFile::Finish() {
    if (!m_stream)
        return 0;
    const int fd = ::fileno(m_stream);
    // mkostemp gives 0600; the result gets a new file's usual permissions.
    bool ok = std::fflush(m_stream) == 0 && !std::ferror(m_stream);
    // ok stands last so that each step runs even after an earlier one failed, above all the
    // fclose.
    ok = ::fchmod(fd, 0666 & ~CurrentUmask()) == 0 && ok;
    ok = ::fsync(fd) == 0 && ok;
    ok = std::fclose(m_stream) == 0 && ok;
    m_stream = nullptr;
    return ok ? 1 : 0;
}

int CTempOutputFile::Commit() {
    if (m_stream || m_path.empty() || ::rename(m_path.c_str(), m_destination.c_str()) != 0)
        return 0;
    m_committed = true;
    // Syncing the folder helps the rename last through a crash; its failure is ignored because the
    // file is already in place.
    SyncFolder(m_folder);
    return 1;
}
