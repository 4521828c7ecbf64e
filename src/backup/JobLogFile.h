#pragma once

#include <ctime>
#include <string>

#include "util/UniqueFd.h"

// The text file of a backup or restore log. Lines end with CR LF and go to
// the disk as they are written, so a full disk shows up on the line that
// hit it. A log has one writer: the file is held with an exclusive lock
// (flock) while open. Owns its descriptor; closes it (and so releases the
// lock) when destroyed.
class CJobLogFile {
public:
    CJobLogFile() = default;
    ~CJobLogFile() = default;
    CJobLogFile(const CJobLogFile&) = delete;
    CJobLogFile& operator=(const CJobLogFile&) = delete;

    // Takes the file's exclusive lock without waiting, then clears its
    // read-only attribute and creates it anew or empties it. Only a file this
    // account owns under no other name is emptied; another regular file is
    // written at its end. On failure errno tells why and nothing is open:
    // ELOOP, path is a symbolic link (never followed, its target untouched);
    // EWOULDBLOCK, another writer holds the file, which is left as it was.
    [[nodiscard]] bool Open(const std::string& path);
    // Writes the text and CR LF (a trailing "\n" or "\r\n" of the text is
    // dropped first). On failure errno tells why.
    [[nodiscard]] bool WriteLine(const std::string& text);
    void Close();
    bool IsOpen() const { return m_fd.IsValid(); }

private:
    // An existing path opened for writing without following a link; a
    // read-only file gets its write permission back first.
    static CUniqueFd OpenExisting(const std::string& path);

    CUniqueFd m_fd;
};

// The nine header lines of a job log (without line ends), for the printer's
// name and address, with the given local time.
std::string FormatLogDate(const std::tm& local);
void BuildLogHeaderLines(const std::string& printerName, const std::string& printerAddress,
                         const std::tm& local, std::string (&lines)[9]);
