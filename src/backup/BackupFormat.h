#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The on-disk format of a backup set's data files. These values are fixed
// for every build so that any build reads the sets of any other build.

// Scramble keys: one for the date and name fields, one for the content.
inline constexpr uint8_t kScrambleNameKey = 0x6B;
inline constexpr uint8_t kScrambleDataKey = 0xB6;

// out[i] = in[i] ^ key; applying it twice gives the input back. out and in
// may be the same buffer.
// Whole content passes through here, so it works a machine word at a time.
inline void ScrambleBytes(uint8_t* out, const uint8_t* in, std::size_t n, uint8_t key) {
    constexpr std::size_t kWord = sizeof(uint64_t);
    const uint64_t wideKey = 0x0101010101010101ULL * key;
    std::size_t i = 0;
    for (; i + kWord <= n; i += kWord) {
        uint64_t word;
        std::memcpy(&word, in + i, kWord);
        word ^= wideKey;
        std::memcpy(out + i, &word, kWord);
    }
    for (; i < n; ++i) {
        out[i] = static_cast<uint8_t>(in[i] ^ key);
    }
}

// 128-byte header in front of the content; numbers little-endian.
inline constexpr std::size_t kHeaderSize = 128;
inline constexpr char kHeaderMagic[] = "TESKARI-ARKLETO"; // 15 characters + NUL
inline constexpr std::size_t kMagicOffset = 0;
inline constexpr std::size_t kMagicSize = 16;
inline constexpr std::size_t kVersionOffset = 16;
inline constexpr std::size_t kVersionSize = 2;
inline constexpr int16_t kHeaderVersion = 1;
inline constexpr std::size_t kDateOffset = 18;
inline constexpr std::size_t kDateSize = 13; // 12 characters "%y%m%d%H%M%S" + NUL
inline constexpr std::size_t kDateTextLength = 12;
inline constexpr std::size_t kNameLengthOffset = 31;
inline constexpr std::size_t kNameOffset = 32;
inline constexpr std::size_t kNameFieldSize = 41;
inline constexpr std::size_t kMaxNameLength = 30;
inline constexpr std::size_t kReservedOffset = 73;
inline constexpr std::size_t kReservedSize = 47;
inline constexpr std::size_t kSizeOffset = 120;
inline constexpr std::size_t kSizeFieldSize = 8;

static_assert(kSizeOffset + kSizeFieldSize == kHeaderSize);
static_assert(kReservedOffset + kReservedSize == kSizeOffset);

// Parses the 12-character header date "%y%m%d%H%M%S" as local time (YY below
// 70 is 20YY, else 19YY). False when the text is not 12 characters long or
// the time cannot be converted.
[[nodiscard]] bool ParseHeaderDate(const std::string& text, int64_t& out);

// Name of the descriptor in a set folder, and of data files ("%08X.dat").
inline constexpr const char* kDescriptorName = "Backup.inf";
inline constexpr const char* kDataFileExtension = ".dat";

// --- completion record and manifest --------------------------------------
//
// A set proves that it is complete with two additions of ours, which
// readers that do not know them simply ignore:
//
// 1. The manifest, "Manifest.txt" at the set's root, made before the first
//    data file and extended as each data file is closed. A UTF-8 text with
//    LF line ends: the two header lines below, then one line per data file
//    with six fields separated by one TAB:
//
//      box  data file  name  listed size  received size  SHA-256
//
//    box: the device box name; data file: the data file's name in the
//    box's Local-Box (e.g. 00000001.dat); name: the device file name;
//    listed size: the size in the printer's file list; received size: the
//    content bytes kept (the data file's size field); SHA-256: 64
//    lower-case hexadecimal digits over the content as the printer sent it
//    (unscrambled). In the three text fields the bytes below 0x20, 0x7F
//    and '%' are written as '%' and two upper-case hexadecimal digits.
//    A set without data files has no manifest.
//
// 2. The completion record: once every data file and the manifest are on
//    the disk, Backup.inf is rewritten atomically with the four keys below
//    appended to its section BACKUP (the six keys before them unchanged).
//    It is the last thing a backup writes; a set without it was not
//    finished (or was written by an older program).
inline constexpr const char* kManifestName = "Manifest.txt";
inline constexpr const char* kManifestHeader = "# Arkleto backup manifest 1";
inline constexpr const char* kManifestFields =
    "# Fields: Box, Data file, Name, Listed size, Received size, SHA-256";
inline constexpr const char* kDescriptorSection = "BACKUP";
// Local date and time the backup finished, "%Y-%m-%d  %H:%M:%S".
inline constexpr const char* kKeyCompleteDate = "Backup.Complete.Date";
// Data files in the set (manifest lines), decimal.
inline constexpr const char* kKeyCompleteFiles = "Backup.Complete.Files";
// Content bytes of all data files (sum of the received sizes), decimal.
inline constexpr const char* kKeyCompleteBytes = "Backup.Complete.Bytes";
// SHA-256 of the whole manifest file; absent when the set has no manifest.
inline constexpr const char* kKeyCompleteManifest = "Backup.Complete.Manifest";

// 3. The left-out list, "LeftOut.txt" at the set's root, made when the first
//    listed file is left out: every file (or listing line) of the printer's
//    lists that the set does not hold, and why. The same text rules as the
//    manifest; one line per file with four fields separated by one TAB:
//
//      box  name  listed size  reason
//
//    box: the device box ("/" for the box list itself); name: the device
//    file name (empty for a whole box, and for a list that may lack files
//    because its data connection failed before the end, reason
//    incomplete-list; for an unreadable line its first bytes); listed size:
//    the size in the list (for an unreadable line its length in bytes, 0
//    for a whole box or list); reason: one of the keywords below. The completion
//    record then names the list with two more keys; a set that left out
//    nothing has neither. Readers that do not know them see the set as
//    before.
inline constexpr const char* kLeftOutName = "LeftOut.txt";
inline constexpr const char* kLeftOutHeader = "# Arkleto left-out files 1";
inline constexpr const char* kLeftOutFields = "# Fields: Box, Name, Listed size, Reason";
// Left-out lines that are warnings (all but empty files), decimal.
inline constexpr const char* kKeyCompleteLeftOut = "Backup.Complete.LeftOut";
// SHA-256 of the whole left-out list.
inline constexpr const char* kKeyCompleteLeftOutList = "Backup.Complete.LeftOutList";
// The one reason that is no warning: a file of 0 bytes has no content to keep.
inline constexpr const char* kLeftOutEmpty = "empty";

// 4. Incremental sets: documents that did not change since an earlier
//    complete set of the same printer are hard links to its data files, and
//    their manifest lines are that set's lines (with the new data file
//    names). Such a set is complete and self-contained like any other; its
//    completion record adds the counts below (older readers ignore them).
// Data files linked from the earlier set, and their content bytes, decimal.
inline constexpr const char* kKeyCompleteLinked = "Backup.Complete.Linked";
inline constexpr const char* kKeyCompleteLinkedBytes = "Backup.Complete.LinkedBytes";
// Data files downloaded from the printer, and their content bytes, decimal.
inline constexpr const char* kKeyCompleteDownloaded = "Backup.Complete.Downloaded";
inline constexpr const char* kKeyCompleteDownloadedBytes = "Backup.Complete.DownloadedBytes";
// The folder name of the set linked from; absent when none was usable.
inline constexpr const char* kKeyCompleteLinkedFrom = "Backup.Complete.LinkedFrom";

// The largest listed size a set takes (256 TiB): more than any printer's
// disk holds, and small enough that sums of listed sizes cannot overflow.
inline constexpr int64_t kMaxListedSize = int64_t{1} << 48;
