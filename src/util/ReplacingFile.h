#pragma once

#include <cstddef>
#include <string>

#include "util/UniqueFd.h"

// Writes a file that may replace one the person already has: the bytes go to
// a new temporary file beside the target, which takes the target's name only
// on Commit. Until then the target is untouched; a file never committed is
// removed, and nothing but the temporary file is ever deleted. The temporary
// file ".NAME.part-XXXXXX" is held with an exclusive lock (flock) while it is
// written, so one left behind by a killed process can be told from one in use.
class CReplacingFile {
public:
    CReplacingFile() = default;
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // Creates the temporary file in the target's folder. False with errno.
    [[nodiscard]] bool Open(const std::string& target);
    bool IsOpen() const { return m_fd.IsValid(); }
    [[nodiscard]] bool Write(const void* data, std::size_t n);
    // Closes the temporary file (flushed to the disk when durable) and
    // renames it over the target. False with errno; the temporary file is
    // then removed and the target left as it was.
    [[nodiscard]] bool Commit(bool durable);
    // As Commit, but never replaces an existing target: false with EEXIST
    // (the temporary file removed) when the target exists.
    [[nodiscard]] bool CommitNew(bool durable);
    // As CommitNew, to another name in the target's folder; on EEXIST the
    // complete temporary file stays open, so a further name may be tried.
    // When durable, true means the file and the folder reached the disk.
    [[nodiscard]] bool CommitNewAs(const std::string& target, bool durable);
    // Removes the temporary file; the target stays as it was.
    void Discard();
    const std::string& TempPath() const { return m_tempPath; }

    // Removes the temporary files of target that no process holds any more
    // (left by a process that was killed): regular files of this account
    // named like ours, in the target's folder. The number removed.
    static int RemoveStale(const std::string& target);

private:
    [[nodiscard]] bool Finish(bool durable, bool replace);

    CUniqueFd m_fd;
    std::string m_target;
    std::string m_tempPath;
    bool m_complete = false; // flushed and given its final mode
};
