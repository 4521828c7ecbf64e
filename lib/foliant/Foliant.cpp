/*
 * Puts a C interface in front of the one CFoliantLibrary object. Nearly every export passes a
 * small lambda to Call, which takes the lock, runs the operation, turns exceptions into an error
 * code and records the last error on failure. Two exports take the lock themselves: the one that
 * releases everything and the one that reads the last error.
 */
#include "foliant/Foliant.h"

#include <mutex>

#include "foliant/FoliantLibrary.h"

namespace {

// Taken by every export; the holding thread may take it again, so a call
// made while painting inside another call does not deadlock.
std::recursive_mutex& CallLock() {
    // Created on first use, so the lock works even for a call made during static initialisation.
    static std::recursive_mutex lock;
    return lock;
}

int g_lastError = 0;

// Runs one operation under the call lock. A failure (result == failure)
// copies the internal error into the last error; nothing is thrown out.
template <typename Operation> int Call(int failure, Operation&& operation) {
    // The lock comes before the library object is fetched, as its state has no protection of its
    // own.
    std::lock_guard<std::recursive_mutex> guard(CallLock());
    CFoliantLibrary& library = CFoliantLibrary::Instance();
    int result = failure;
    try {
        result = operation(library);
    } catch (...) {
        // The operation may have thrown before setting a code of its own. An exception must not
        // cross into a C caller.
        library.SetInternalError(FOLIANT_ERROR_RENDERER);
        result = failure;
    }
    // The failure value must be the one the operation itself returns: 0 for most, -1 for opening.
    // With a mismatch the last error would not be updated.
    if (result == failure)
        g_lastError = library.InternalError();
    return result;
}

} // namespace

extern "C" int Foliant_Initialize(void) {
    return Call(0, [](CFoliantLibrary& library) { return library.Initialize(); });
}

// Bypasses Call because there is no failure to record; the last error keeps its value.
extern "C" int Foliant_Uninitialize(void) {
    std::lock_guard<std::recursive_mutex> guard(CallLock());
    try {
        CFoliantLibrary::Instance().Uninitialize();
    } catch (...) {
        // Releasing never reports a failure.
    }
    return 1;
}

extern "C" int Foliant_OpenFile(const char* path) {
    return Call(-1, [path](CFoliantLibrary& library) { return library.OpenFile(path); });
}

extern "C" int Foliant_CloseFile(int handle) {
    return Call(0, [handle](CFoliantLibrary& library) { return library.CloseFile(handle); });
}

extern "C" int Foliant_GetFileInfo(int handle, int* pageCount) {
    return Call(0,
                [=](CFoliantLibrary& library) { return library.GetFileInfo(handle, pageCount); });
}

extern "C" int Foliant_GetPageInfo(int handle, int size[2]) {
    return Call(0, [=](CFoliantLibrary& library) { return library.GetPageInfo(handle, size); });
}

extern "C" int Foliant_SetActivePage(int handle, int page) {
    return Call(0, [=](CFoliantLibrary& library) { return library.SetActivePage(handle, page); });
}

extern "C" int Foliant_GetActivePage(int handle, int* page) {
    return Call(0, [=](CFoliantLibrary& library) { return library.GetActivePage(handle, page); });
}

extern "C" int Foliant_DrawPage(int handle, QPainter* painter, int x, int y, int width,
                                int height) {
    return Call(0, [=](CFoliantLibrary& library) {
        return library.DrawPage(handle, painter, x, y, width, height);
    });
}

extern "C" int Foliant_CopyToClipboard(int handle, int width, int height, int* copiedWidth,
                                       int* copiedHeight) {
    return Call(0, [=](CFoliantLibrary& library) {
        return library.CopyToClipboard(handle, width, height, copiedWidth, copiedHeight);
    });
}

// Waits for a call running in another thread, and may then return that call's error, since the
// number is shared by all threads.
extern "C" int Foliant_GetLastError(void) {
    std::lock_guard<std::recursive_mutex> guard(CallLock());
    return g_lastError;
}
