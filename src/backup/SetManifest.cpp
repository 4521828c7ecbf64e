/*
 * Turns the manifest and left-out records of a backup set into tab-separated lines and back, and
 * reads the completion record from Backup.inf. The Format functions and the Parse functions mirror
 * each other field by field, so a change to one needs the same change in the other. The three
 * readers work from an open folder descriptor and return nothing: what went wrong shows in the
 * flags and the problem text of the struct they fill. ReadManifest and ReadLeftOut share one
 * template that differs only in header, line parser and entry type.
 */
#include "backup/SetManifest.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backup/BackupFormat.h"
#include "config/IniFile.h"
#include "util/FileSystem.h"
#include "util/PercentEscape.h"
#include "util/Sha256Digest.h"
#include "util/UniqueFd.h"

namespace {

constexpr char kSeparator = '\t';
// Both counts are one more than the separators the matching Format function writes; a line with
// any other number of fields is refused.
constexpr std::size_t kFieldCount = 6;
constexpr std::size_t kLeftOutFieldCount = 4;
// Backup.inf is a few hundred bytes; a manifest line about a hundred, so
// this holds millions of files.
constexpr off_t kMaxDescriptorSize = 64 * 1024;
// A record file is loaded into memory whole, so this also bounds the buffer that ReadSmallFileAt
// allocates.
constexpr off_t kMaxManifestSize = off_t{1} << 30;

// A decimal number without sign or blanks that fits in int64_t.
bool ParseCount(const std::string& text, int64_t& out) {
    // INT64_MAX has 19 digits, so longer text is refused even when it is only padded with zeros. A
    // 19-digit number can still be too large, which the overflow checks below catch.
    if (text.empty() || text.size() > 19) {
        return false;
    }
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || __builtin_mul_overflow(value, 10, &value) ||
            __builtin_add_overflow(value, c - '0', &value)) {
            return false;
        }
    }
    out = value;
    return true;
}

// The same with an optional leading '-' (a printer's listed size).
bool ParseSigned(const std::string& text, int64_t& out) {
    // "-5" gives -5, while "-" and "--5" fail because ParseCount refuses empty text and signs. The
    // magnitude is at most INT64_MAX, so negating it cannot overflow.
    if (!text.empty() && text[0] == '-') {
        int64_t magnitude = 0;
        if (!ParseCount(text.substr(1), magnitude)) {
            return false;
        }
        out = -magnitude;
        return true;
    }
    return ParseCount(text, out);
}

// Keeps empty fields, so the count is the number of tabs plus one: "a", tab, tab, "b" gives three
// fields with the middle one empty, and an empty line gives one.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find(kSeparator, start);
        fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// Reads a regular file of the open folder, never through a link; false
// when it is missing, not a regular file, larger than limit or unreadable.
bool ReadSmallFileAt(int folderFd, const char* name, off_t limit, std::string& out) {
    out.clear();
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from hanging on a FIFO
    // that has no writer. The type and size are then taken from the descriptor, so they belong to
    // the very file that is read.
    const CUniqueFd fd(::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.IsValid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > limit) {
        return false;
    }
    out.resize(static_cast<std::size_t>(st.st_size));
    const ssize_t got = ReadUpTo(fd.Get(), out.data(), out.size());
    if (got < 0) {
        out.clear();
        return false;
    }
    // Fewer bytes than fstat promised, as when the file shrank meanwhile, shorten the text instead
    // of leaving zero bytes at its end.
    out.resize(static_cast<std::size_t>(got));
    return true;
}

} // namespace

// Serves both for writing and for the comparison in ReadRecordFile, so changing it makes existing
// manifests fail to read.
std::string ManifestHeaderText() {
    return std::string(kManifestHeader) + "\n" + kManifestFields + "\n";
}

// The digest goes in unchecked, but ParseManifestLine refuses the line later unless it passes
// IsSha256Hex.
std::string FormatManifestLine(const ManifestEntry& entry) {
    std::string line = PercentEscape(entry.box);
    line += kSeparator;
    line += PercentEscape(entry.dataFile);
    line += kSeparator;
    line += PercentEscape(entry.name);
    line += kSeparator;
    line += std::to_string(entry.listed);
    line += kSeparator;
    line += std::to_string(entry.received);
    line += kSeparator;
    line += entry.sha256;
    line += '\n';
    return line;
}

bool ParseManifestLine(const std::string& line, ManifestEntry& out) {
    const std::vector<std::string> fields = SplitFields(line);
    if (fields.size() != kFieldCount) {
        return false;
    }
    ManifestEntry entry;
    // The listed size may be negative, the received count may not. Parsing goes into a local
    // entry, so out keeps its old value when any field fails.
    if (!PercentUnescape(fields[0], entry.box) || entry.box.empty() ||
        !PercentUnescape(fields[1], entry.dataFile) || entry.dataFile.empty() ||
        !PercentUnescape(fields[2], entry.name) || entry.name.empty() ||
        !ParseSigned(fields[3], entry.listed) || !ParseCount(fields[4], entry.received) ||
        !IsSha256Hex(fields[5])) {
        return false;
    }
    entry.sha256 = fields[5];
    out = std::move(entry);
    return true;
}

std::string LeftOutHeaderText() {
    return std::string(kLeftOutHeader) + "\n" + kLeftOutFields + "\n";
}

std::string FormatLeftOutLine(const LeftOutEntry& entry) {
    return PercentEscape(entry.box) + kSeparator + PercentEscape(entry.name) + kSeparator +
           std::to_string(entry.listed) + kSeparator + PercentEscape(entry.reason) + '\n';
}

bool ParseLeftOutLine(const std::string& line, LeftOutEntry& out) {
    const std::vector<std::string> fields = SplitFields(line);
    if (fields.size() != kLeftOutFieldCount) {
        return false;
    }
    LeftOutEntry entry;
    // Unlike in a manifest line, an empty file name is accepted here; box and reason must still
    // have text.
    if (!PercentUnescape(fields[0], entry.box) || entry.box.empty() ||
        !PercentUnescape(fields[1], entry.name) || !ParseSigned(fields[2], entry.listed) ||
        !PercentUnescape(fields[3], entry.reason) || entry.reason.empty()) {
        return false;
    }
    out = std::move(entry);
    return true;
}

// Fills out step by step and sets complete only at the very end. An early return after the
// descriptor was read therefore leaves hasDescriptor true and complete false, with some fields
// possibly already filled.
void ReadSetCompletion(int setFd, SetCompletion& out) {
    out = SetCompletion{};
    std::string text;
    if (!ReadSmallFileAt(setFd, kDescriptorName, kMaxDescriptorSize, text)) {
        return;
    }
    out.hasDescriptor = true;
    CIniFile ini;
    ini.Parse(text);
    if (!ini.Get(kDescriptorSection, "Backup.MFP.Name", out.printer)) {
        out.printer.clear();
    }
    std::string files;
    std::string bytes;
    // Date, file count and byte count are required; a missing or malformed one means there is no
    // completion record.
    if (!ini.Get(kDescriptorSection, kKeyCompleteDate, out.date) || out.date.empty() ||
        !ini.Get(kDescriptorSection, kKeyCompleteFiles, files) ||
        !ini.Get(kDescriptorSection, kKeyCompleteBytes, bytes) || !ParseCount(files, out.files) ||
        !ParseCount(bytes, out.bytes)) {
        return;
    }
    // A record without a manifest digest still counts as complete, but one with a malformed digest
    // does not.
    if (ini.Get(kDescriptorSection, kKeyCompleteManifest, out.manifestSha256) &&
        !IsSha256Hex(out.manifestSha256)) {
        return;
    }
    std::string leftOut;
    // Naming a left-out list makes its warning count required too; without the list the count
    // stays 0.
    if (ini.Get(kDescriptorSection, kKeyCompleteLeftOutList, out.leftOutSha256) &&
        (!IsSha256Hex(out.leftOutSha256) ||
         !ini.Get(kDescriptorSection, kKeyCompleteLeftOut, leftOut) ||
         !ParseCount(leftOut, out.leftOutWarnings))) {
        return;
    }
    out.complete = true;
}

namespace {

// Reads one of the set's record files (a header, then one record a line),
// never through a link; out.problem names the file as what.
template <typename Content, typename Parse>
void ReadRecordFile(int setFd, const char* fileName, const std::string& header, const char* what,
                    Parse parse, Content& out) {
    out = Content{};
    struct stat st {};
    // Tells a missing file, which leaves present false and no problem, from one that is there but
    // unusable. A link or a folder of that name counts as present and gets a problem.
    if (::fstatat(setFd, fileName, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
    }
    out.present = true;
    std::string text;
    if (!S_ISREG(st.st_mode) || !ReadSmallFileAt(setFd, fileName, kMaxManifestSize, text)) {
        out.problem = std::string(what) + " cannot be read";
        return;
    }
    // Taken over the whole file before any parsing, so the digest is available even when a line
    // turns out malformed.
    out.sha256 = CSha256Digest::HexOf(text.data(), text.size());
    if (text.compare(0, header.size(), header) != 0) {
        out.problem = std::string(what) + " does not begin with its header";
        return;
    }
    std::size_t start = header.size();
    int lineNo = 2;
    while (start < text.size()) {
        ++lineNo;
        const std::size_t end = text.find('\n', start);
        // Each record must end in LF, so a last line that was cut off is reported, not parsed.
        // Entries read before a bad line stay in out.
        if (end == std::string::npos) {
            out.problem = std::string(what) + " ends inside line " + std::to_string(lineNo);
            return;
        }
        typename decltype(out.entries)::value_type entry;
        if (!parse(text.substr(start, end - start), entry)) {
            out.problem = "line " + std::to_string(lineNo) + " of " + what + " is malformed";
            return;
        }
        out.entries.push_back(std::move(entry));
        start = end + 1;
    }
}

} // namespace

void ReadManifest(int setFd, ManifestContent& out) {
    ReadRecordFile(setFd, kManifestName, ManifestHeaderText(), "the manifest", ParseManifestLine,
                   out);
}

void ReadLeftOut(int setFd, LeftOutContent& out) {
    ReadRecordFile(setFd, kLeftOutName, LeftOutHeaderText(), "the left-out list", ParseLeftOutLine,
                   out);
}
