// libFuzzer target for what a restore reads first from a backup set: the
// 128-byte data file header (and the whole-file rule over a data file) and
// the set's descriptor Backup.inf. Input: the first byte picks which, the
// rest is the file.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzScratch.h"
#include "backup/BackupFormat.h"
#include "backup/DataFileRule.h"
#include "backup/SetManifest.h"
#include "util/UniqueFd.h"

namespace {

void CheckHeader(const uint8_t* data, size_t size) {
    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, data, size < kHeaderSize ? size : kHeaderSize);
    BackupFileEntry entry;
    if (DecodeDataFileHeader(header, entry) == DataFileVerdict::kSound) {
        std::size_t length = strnlen(entry.name, sizeof entry.name);
        if (length == 0 || length > kMaxNameLength || entry.size < 0)
            __builtin_trap(); // a sound header names a file of a sane size
    }
    (void)DataFileVerdictText(DecodeDataFileHeader(header, entry));

    CUniqueFd fd(::open(CFuzzScratch::Write("00000001.dat", data, size).c_str(), O_RDONLY));
    int64_t content = -1;
    if (CheckDataFile(fd.Get(), entry, &content) == DataFileVerdict::kSound &&
        content != entry.size)
        __builtin_trap();
}

void CheckDescriptor(const uint8_t* data, size_t size) {
    CFuzzScratch::Write(kDescriptorName, data, size);
    CUniqueFd folder(::open(CFuzzScratch::Folder().c_str(), O_RDONLY | O_DIRECTORY));
    SetCompletion completion;
    ReadSetCompletion(folder.Get(), completion);
    if (completion.complete &&
        (!completion.hasDescriptor || completion.files < 0 || completion.bytes < 0))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        CheckHeader(data + 1, size - 1);
    else
        CheckDescriptor(data + 1, size - 1);
    return 0;
}
