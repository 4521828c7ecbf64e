/*
 * Packs the typed notifications into the general Notify call, giving each value a fixed slot among
 * the four numbers and passing null for what is absent, so that the record's present bits tell the
 * reader which fields count.
 */
#include "session/JobHost.h"

#include <utility>

#include "session/NotifyRecord.h"

void IJobHost::NotifyStep(int kind) {
    Notify(kind, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
}

void IJobHost::NotifyStart(int kind, int fileCount) {
    const int numbers[4] = {fileCount, 0, 0, 0};
    Notify(kind, 0, nullptr, 0, nullptr, nullptr, numbers, nullptr);
}

void IJobHost::NotifyFile(int kind, const char* position, const char* box, int sizeLow) {
    const int numbers[4] = {0, 0, sizeLow, 0};
    Notify(kind, 0, nullptr, 0, position, box, numbers, nullptr);
}

void IJobHost::NotifyFileDone(int kind, int filesDone) {
    const int numbers[4] = {0, filesDone, 0, 0};
    Notify(kind, 0, nullptr, 0, nullptr, nullptr, numbers, nullptr);
}

void IJobHost::NotifyChunk(int kind, int bytesLow) {
    const int numbers[4] = {0, 0, 0, bytesLow};
    Notify(kind, 0, nullptr, 0, nullptr, nullptr, numbers, nullptr);
}

namespace {

// Numbers A of a thumbnail job's news: the request's item id, or none.
struct ItemIdNumbers {
    explicit ItemIdNumbers(int itemId) { numbers[kItemIdNumber] = itemId; }
    // An id of 0 is valid and gives a pointer; -1 gives null, so no numbers A are marked present.
    // The pointer leads into this object, which must therefore outlive the Notify call.
    const int* Get() const { return numbers[kItemIdNumber] >= 0 ? numbers : nullptr; }
    int numbers[4] = {};
};

} // namespace

void IJobHost::NotifySkipped(const char* name, int code, const char* text, int style, int itemId) {
    const ItemIdNumbers ids(itemId);
    Notify(kNotifyDownloadSkip, code, text, style, name, nullptr, ids.Get(), nullptr);
}

void IJobHost::NotifyDownloaded(const char* name, int itemId) {
    const ItemIdNumbers ids(itemId);
    Notify(kNotifyDownloadFile, 0, nullptr, 0, name, nullptr, ids.Get(), nullptr);
}

void IJobHost::NotifyThumbnail(const char* name, int pageCount, int width, int height,
                               NotifyPayload picture, int itemId) {
    const ItemIdNumbers ids(itemId);
    // The item id keeps its place in numbers A, so the picture's data goes in B: 3 pages of 120 by
    // 160 become {3, 120, 160, 0}.
    const int numbers[4] = {pageCount, width, height, 0};
    Notify(kNotifyDownloadFile, 0, nullptr, 0, name, nullptr, ids.Get(), numbers,
           std::move(picture));
}
