#pragma once

// Foliant: a small handle-based interface to PDF files (Poppler behind it).
// Open a file, read its page count and the size of a page in points, choose
// the active page, draw it into a rectangle at the zoom that fits, copy it to
// the clipboard, close the file.
//
// All state is process-wide. Every call holds a process-wide lock that the
// holding thread may take again, so calls from different threads are kept
// apart; the clipboard is only reached from the QGuiApplication's thread.

#ifdef __cplusplus
class QPainter;
extern "C" {
#else
typedef struct QPainter QPainter;
#endif

#define FOLIANT_API __attribute__((visibility("default")))

// Last error numbers.
#define FOLIANT_ERROR_NULL_ARGUMENT 23000 // null path, output pointer or painter
#define FOLIANT_ERROR_RENDERER 23001      // renderer call failed; also a second initialise
#define FOLIANT_ERROR_OPEN 23003          // the file cannot be opened as a PDF document
#define FOLIANT_ERROR_HANDLE 23004        // no open document has the handle; drawing failed
#define FOLIANT_ERROR_PAGE_INDEX 23005    // page index negative or above the page count
#define FOLIANT_ERROR_CLIPBOARD 23008     // copying to the clipboard failed
#define FOLIANT_ERROR_ZOOM 23009          // zoom or page size unusable, or the page does not fit
#define FOLIANT_ERROR_REGISTRATION 23013  // the renderer cannot open the built-in probe document

// The zoom is an integer percentage; one that cannot be given as a signed
// 16-bit value (above 32767) counts as unusable.

// 1: initialised (fit mode "whole page"); 0: failed, also when already
// initialised (the first initialisation stays intact).
FOLIANT_API int Foliant_Initialize(void);
// Closes every document still open and returns to the uninitialised state;
// always 1. Handles are never reused while the library stays loaded.
FOLIANT_API int Foliant_Uninitialize(void);
// path: a file name as bytes. Returns the new handle (1, 2, 3, ...) or -1;
// before initialisation -1 with the last error set to the internal error
// as it stood.
FOLIANT_API int Foliant_OpenFile(const char* path);
FOLIANT_API int Foliant_CloseFile(int handle);
// The page count as the document reported it when opened.
FOLIANT_API int Foliant_GetFileInfo(int handle, int* pageCount);
// size[0] = width, size[1] = height of the active page, in points.
FOLIANT_API int Foliant_GetPageInfo(int handle, int size[2]);
// page is 0-based; a page equal to the page count passes the index check
// and fails with 23001 since no such page exists.
FOLIANT_API int Foliant_SetActivePage(int handle, int page);
FOLIANT_API int Foliant_GetActivePage(int handle, int* page);
// Draws the active page, rendered at the fit zoom, centred in the rectangle
// (x, y, width, height) of the painter's coordinates. Only the part the
// painter can show is rendered.
FOLIANT_API int Foliant_DrawPage(int handle, QPainter* painter, int x, int y, int width,
                                 int height);
// Puts the active page, rendered at the zoom that fits (width, height), on
// the clipboard as an image; copiedWidth x copiedHeight receive its size.
FOLIANT_API int Foliant_CopyToClipboard(int handle, int width, int height, int* copiedWidth,
                                        int* copiedHeight);
// The last error: 0 after loading; every failed call copies the internal
// error into it, a successful one leaves it unchanged.
FOLIANT_API int Foliant_GetLastError(void);

#ifdef __cplusplus
}
#endif
