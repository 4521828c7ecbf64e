/*
 * Runs one CSlimdocConverter and returns its result as a plain number, turning an exception that
 * still escapes into SLIMDOC_ERROR_INTERNAL.
 */
#include "slimdoc/Slimdoc.h"

#include "slimdoc/SlimdocConverter.h"

extern "C" int16_t SlimdocConvert(const char* source, const char* destination,
                                  const char* tempFolder, SlimdocProgress progress, void* user) {
    // Only the third path is checked here; Convert checks the other two.
    if (!tempFolder || !*tempFolder)
        return SLIMDOC_ERROR_ARGUMENT;
    try {
        CSlimdocConverter converter(progress, user);
        return static_cast<int16_t>(converter.Convert(source, destination));
    } catch (...) {
        return SLIMDOC_ERROR_INTERNAL;
    }
}
