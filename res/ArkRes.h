#pragma once

// The exports of the language resource library (libarkres.so).

#ifdef __cplusplus
extern "C" {
#endif

// The library's product version, for example "1, 0, 0, 0".
const char* ArkRes_GetProductVersion(void);
// The text of a string ID; NULL when the ID has none.
const char* ArkRes_LoadString(unsigned id);
// A resource by ID and type (1 cursor, 2 bitmap, 3 icon, 4 menu, 5 dialog
// texts, 9 accelerators, 241 tool bar); bitmaps are BMP file images, icons
// and cursors PNG file images, the other types UTF-8 text (not
// zero-terminated within size). 1 when found (data and size set, valid
// while the library is loaded), 0 otherwise.
int ArkRes_FindResource(unsigned id, unsigned type, const void** data, unsigned long* size);

#ifdef __cplusplus
}
#endif
