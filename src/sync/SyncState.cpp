/*
 * Turns the record list of a sync folder into a checksummed text file and back, and answers
 * look-ups on the loaded list. Load reads the file whole, hands it to Parse, then compares the
 * stored box and printer with the expected ones before it takes over the records. Save writes what
 * Serialize builds from the same two members, m_source and m_records. Between a first Load and a
 * Save, SameDevice has to supply the printer's device, since Save refuses a source without one.
 */
#include "sync/SyncState.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#include "util/AtomicFile.h"
#include "util/Names.h"
#include "util/PercentEscape.h"
#include "util/Sha256Digest.h"
#include "util/UniqueFd.h"

namespace {

// The first format named the box alone; the second adds the printer.
constexpr std::string_view kHeaderV1 = "arkleto-sync-state 1";
constexpr std::string_view kHeader = "arkleto-sync-state 2";
// The trailing space belongs to each key, so the value starts right behind it: "source Box1" gives
// "Box1".
constexpr std::string_view kSourceKey = "source ";
constexpr std::string_view kPrinterKey = "printer ";
constexpr std::string_view kDeviceKey = "device ";
constexpr std::string_view kDigestKey = "sha256 ";
constexpr std::string_view kCopied = "copied";
constexpr std::string_view kRemoved = "removed";
constexpr std::string_view kAdopted = "adopted";
// In order: name, size, time, local name, SHA-256, status. Serialize and ParseRecord must agree on
// it.
constexpr std::size_t kFields = 6;
// A seventh field, written only for copies made with OCR, so that a state
// without any reads as before.
constexpr std::string_view kOcrPending = "ocr-pending";
constexpr std::string_view kOcrFailed = "ocr-failed";
constexpr std::string_view kOcrDone = "ocr-done:";
// A box holds a few thousand documents; a state file far larger is not ours.
constexpr off_t kMaxStateBytes = 64 * 1024 * 1024;

// Takes the whole text or nothing: "12x", an empty field and a value beyond int64_t are refused. A
// minus sign passes, so a caller that needs a size must check the range itself.
bool ParseNumber(std::string_view text, int64_t& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, out);
    return !text.empty() && error == std::errc() && ptr == end;
}

// Keeps empty parts, so a missing value still counts as a field: "a\t\tb" gives three parts, an
// empty text one. The parts are views into text and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Takes the next line (without its '\n') off text; false when none is left
// or the line has no end.
bool TakeLine(std::string_view& text, std::string_view& line) {
    // A last line without '\n' counts as cut off, and text is then left as it was, so a caller can
    // tell this from the end by text not being empty.
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
        return false;
    }
    line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return true;
}

// An empty or unknown field is refused, which makes the whole record unreadable. A finished PDF's
// name must be a plain file name, so that the state cannot point outside the folder.
bool ParseOcr(std::string_view field, SyncRecord& record) {
    if (field == kOcrPending) {
        record.ocr = SyncRecord::Ocr::kPending;
    } else if (field == kOcrFailed) {
        record.ocr = SyncRecord::Ocr::kFailed;
    } else if (field.substr(0, kOcrDone.size()) == kOcrDone &&
               PercentUnescape(field.substr(kOcrDone.size()), record.ocrName) &&
               IsPlainFileName(record.ocrName)) {
        record.ocr = SyncRecord::Ocr::kDone;
    } else {
        return false;
    }
    return true;
}

// The inverse of ParseOcr. Serialize skips records with kNone, because an empty seventh field
// would not parse again.
std::string OcrField(const SyncRecord& record) {
    switch (record.ocr) {
    case SyncRecord::Ocr::kPending:
        return std::string(kOcrPending);
    case SyncRecord::Ocr::kFailed:
        return std::string(kOcrFailed);
    case SyncRecord::Ocr::kDone:
        return std::string(kOcrDone) + PercentEscape(record.ocrName);
    case SyncRecord::Ocr::kNone:
        break;
    }
    return "";
}

// Reads one line as Serialize writes it; bound tells whether the header was the second format's.
// On false, record may be half filled and must be dropped.
bool ParseRecord(std::string_view line, bool bound, SyncRecord& record) {
    const std::vector<std::string_view> fields = Split(line, '\t');
    // The count comes first: the later tests index fields[0] to fields[4] and, with seven fields,
    // fields[6].
    if ((fields.size() != kFields && fields.size() != kFields + 1) ||
        (fields.size() > kFields && !ParseOcr(fields[kFields], record)) ||
        !PercentUnescape(fields[0], record.name) || !ParseNumber(fields[1], record.size) ||
        !ParseNumber(fields[2], record.time) || !PercentUnescape(fields[3], record.localName) ||
        !IsSha256Hex(std::string(fields[4]))) {
        return false;
    }
    if (record.size < 0 || !IsPlainFileName(record.name) || !IsPlainFileName(record.localName)) {
        return false;
    }
    record.sha256.assign(fields[4]);
    record.removed = fields[5] == kRemoved;
    // A copy recorded without the printer may be another printer's.
    record.adopted = (fields[5] == kCopied && !bound) || (fields[5] == kAdopted && bound);
    // The status "adopted" exists only in the second format; in a first-format file neither flag
    // is set for it and the record is refused.
    return record.removed || record.adopted || fields[5] == kCopied;
}

// A keyed line "KEY VALUE" with a percent-escaped value; nonEmpty refuses an
// empty value.
bool TakeField(std::string_view& rest, std::string_view key, bool nonEmpty, std::string& value) {
    std::string_view line;
    // A line shorter than the key simply fails the comparison, as substr clamps the length. The
    // line is used up even on a mismatch, so the caller has to give up rather than try another
    // key.
    return TakeLine(rest, line) && line.substr(0, key.size()) == key &&
           PercentUnescape(line.substr(key.size()), value) && (!nonEmpty || !value.empty());
}

// Removed wins over adopted: once the document is deleted on the printer, a reload brings the
// record back without the adopted mark.
std::string_view StatusOf(const SyncRecord& record) {
    if (record.removed) {
        return kRemoved;
    }
    return record.adopted ? kAdopted : kCopied;
}

// Each document and each local file is named by one record at most: two
// records for one file would let the copy of one document vouch for another.
bool HasDuplicate(const std::vector<SyncRecord>& records, std::string& why) {
    // Removed records count too, so their document and file names stay taken.
    std::unordered_set<std::string> names;
    std::unordered_set<std::string> files;
    for (const SyncRecord& record : records) {
        if (!names.insert(record.name).second) {
            why = "two records name the document " + record.name;
            return true;
        }
        if (!files.insert(record.localName).second) {
            why = "two records name the file " + record.localName;
            return true;
        }
    }
    return false;
}

} // namespace

std::string CSyncState::Serialize(const SyncSource& source,
                                  const std::vector<SyncRecord>& records) {
    // The body is built first because its digest stands in a line above it. The digest covers the
    // record lines alone, not the keyed lines.
    std::string body;
    for (const SyncRecord& record : records) {
        body += PercentEscape(record.name);
        body += '\t';
        body += std::to_string(record.size);
        body += '\t';
        body += std::to_string(record.time);
        body += '\t';
        body += PercentEscape(record.localName);
        body += '\t';
        body += record.sha256;
        body += '\t';
        body += StatusOf(record);
        if (record.ocr != SyncRecord::Ocr::kNone) {
            body += '\t';
            body += OcrField(record);
        }
        body += '\n';
    }
    std::string text(kHeader);
    text += '\n';
    text += kSourceKey;
    text += PercentEscape(source.box);
    text += '\n';
    text += kPrinterKey;
    text += PercentEscape(source.printer);
    text += '\n';
    text += kDeviceKey;
    text += PercentEscape(source.device);
    text += '\n';
    text += kDigestKey;
    text += CSha256Digest::HexOf(body.data(), body.size());
    text += '\n';
    return text + body;
}

// On false, source and records may be partly filled, so Load parses into locals and moves them
// over only after its checks.
bool CSyncState::Parse(const std::string& text, SyncSource& source,
                       std::vector<SyncRecord>& records, std::string& why) {
    records.clear();
    source = SyncSource{};
    std::string_view rest(text);
    std::string_view line;
    if (!TakeLine(rest, line) || (line != kHeader && line != kHeaderV1)) {
        why = "its first line is not \"" + std::string(kHeader) + "\"";
        return false;
    }
    const bool bound = line == kHeader;
    if (!TakeField(rest, kSourceKey, false, source.box)) {
        why = "its source line is missing or unreadable";
        return false;
    }
    if (bound && (!TakeField(rest, kPrinterKey, true, source.printer) ||
                  !TakeField(rest, kDeviceKey, true, source.device))) {
        why = "its printer or device line is missing or unreadable";
        return false;
    }
    if (!TakeLine(rest, line) || line.substr(0, kDigestKey.size()) != kDigestKey ||
        !IsSha256Hex(std::string(line.substr(kDigestKey.size())))) {
        why = "its checksum line is missing or unreadable";
        return false;
    }
    // By now rest holds exactly the record lines, the same bytes Serialize hashed.
    if (CSha256Digest::HexOf(rest.data(), rest.size()) != line.substr(kDigestKey.size())) {
        why = "its content does not match its checksum";
        return false;
    }
    int number = bound ? 5 : 3;
    while (!rest.empty()) {
        ++number;
        if (!TakeLine(rest, line)) {
            why = "line " + std::to_string(number) + " has no end";
            return false;
        }
        SyncRecord record;
        if (!ParseRecord(line, bound, record)) {
            why = "line " + std::to_string(number) + " is not a record";
            return false;
        }
        records.push_back(std::move(record));
    }
    return !HasDuplicate(records, why);
}

CSyncState::LoadResult CSyncState::Load(const std::string& folder, const SyncSource& expected,
                                        std::string& why) {
    // Reset before anything can fail: whatever the result, the state is then either the loaded one
    // or an empty one for the expected source, with no device yet.
    m_records.clear();
    m_source = SyncSource{expected.box, expected.printer, ""};
    const std::string path = folder + "/" + kFileName;
    // O_NONBLOCK keeps the open from hanging on a FIFO under this name; the S_ISREG test below
    // then refuses it. With O_NOFOLLOW a symbolic link fails with ELOOP, which counts as damaged
    // rather than unreadable.
    CUniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.IsValid()) {
        const int error = errno;
        if (error == ENOENT) {
            return LoadResult::kMissing;
        }
        why = "cannot open " + path + ": " + std::strerror(error);
        return error == ELOOP ? LoadResult::kDamaged : LoadResult::kUnreadable;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxStateBytes) {
        why = path + " is not a regular file of a sane size";
        return LoadResult::kDamaged;
    }
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t have = 0;
    while (have < text.size()) {
        const ssize_t n = ::read(fd.Get(), text.data() + have, text.size() - have);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file became shorter after fstat; without this case the loop would never
        // end.
        if (n <= 0) {
            why = "cannot read " + path;
            return LoadResult::kUnreadable;
        }
        have += static_cast<std::size_t>(n);
    }
    SyncSource stored;
    std::vector<SyncRecord> records;
    if (!Parse(text, stored, records, why)) {
        why = path + " is damaged: " + why;
        return LoadResult::kDamaged;
    }
    if (stored.box != expected.box) {
        why = path + " belongs to box \"" + stored.box + "\", not to \"" + expected.box + "\"";
        return LoadResult::kOtherSource;
    }
    if (!stored.printer.empty() && stored.printer != expected.printer) {
        why = path + " belongs to box \"" + stored.box + "\" of the printer " + stored.printer +
              ", not of " + expected.printer;
        return LoadResult::kOtherSource;
    }
    // A first-format file names no printer. Its records are taken over, but m_source keeps the
    // expected printer and an empty device until SameDevice fills it.
    if (!stored.printer.empty()) {
        m_source = std::move(stored);
    }
    m_records = std::move(records);
    return LoadResult::kLoaded;
}

bool CSyncState::Save(const std::string& folder) const {
    // Unbound, the file would not load again.
    if (m_source.printer.empty() || m_source.device.empty()) {
        errno = EINVAL;
        return false;
    }
    // Cleared so that a failure that sets no errno is not reported with an older error; EIO stands
    // in for it.
    errno = 0;
    if (!WriteFileAtomically(folder + "/" + kFileName, Serialize(m_source, m_records), 0600)) {
        if (errno == 0) {
            errno = EIO;
        }
        return false;
    }
    return true;
}

// The first device seen is adopted, later ones must equal it. An empty answer never matches and
// leaves an unbound state unbound.
bool CSyncState::SameDevice(const std::string& device) {
    if (m_source.device.empty()) {
        m_source.device = device;
    }
    return !device.empty() && m_source.device == device;
}

// The pointer leads into m_records and is good only until records are added or taken away.
SyncRecord* CSyncState::Find(const std::string& name) {
    for (SyncRecord& record : m_records) {
        if (record.name == name) {
            return &record;
        }
    }
    return nullptr;
}

// Looks at removed records as well, so a file whose document is gone from the printer is still
// known.
bool CSyncState::KnowsLocal(const std::string& localName) const {
    for (const SyncRecord& record : m_records) {
        if (record.localName == localName) {
            return true;
        }
    }
    return false;
}
