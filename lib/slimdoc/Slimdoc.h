#pragma once

// Slimdoc: rewrites a PDF file compactly (object streams, recompressed
// streams, unreferenced objects dropped, linearized for page-at-a-time
// reading), with qpdf behind it.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SLIMDOC_API __attribute__((visibility("default")))

// Results. 19 is never returned: callers treat it as success.
#define SLIMDOC_OK 0
#define SLIMDOC_STOPPED 1           // the progress function asked to stop
#define SLIMDOC_ERROR_ARGUMENT 2    // a path is null or empty
#define SLIMDOC_ERROR_SOURCE_READ 3 // the source is missing, not a regular file or unreadable
// The source is no PDF or damaged beyond repair, or so damaged that the file
// written from it cannot be read back with all its pages.
#define SLIMDOC_ERROR_SOURCE_DAMAGED 4
#define SLIMDOC_ERROR_PASSWORD 5    // the source needs a password to be opened
#define SLIMDOC_ERROR_UNSUPPORTED 6 // the source uses a PDF feature the converter lacks
#define SLIMDOC_ERROR_CREATE 7      // no new file can be created beside the destination
#define SLIMDOC_ERROR_WRITE 8       // writing the new file failed (disk full, I/O error)
#define SLIMDOC_ERROR_REPLACE 9     // the new file could not be renamed over the destination
#define SLIMDOC_ERROR_MEMORY 10     // out of memory
#define SLIMDOC_ERROR_INTERNAL 11   // any other failure

// Called with (done, total, user): done of total steps (total is 100).
// Returns non-zero to stop the conversion.
typedef int (*SlimdocProgress)(int done, int total, void* user);

// Converts source into destination. The new file is written under a fresh
// name in the destination's own folder and renamed over destination only
// when it is complete, so on any failure or stop destination is as it was
// and no temporary file stays behind. tempFolder must be given; the
// converter writes nothing there. progress may be null; it is called on
// the calling thread. Returns SLIMDOC_OK or one of the numbers above; no
// exception leaves the function.
SLIMDOC_API int16_t SlimdocConvert(const char* source, const char* destination,
                                   const char* tempFolder, SlimdocProgress progress, void* user);

#ifdef __cplusplus
}
#endif
