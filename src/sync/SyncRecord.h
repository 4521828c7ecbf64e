#pragma once

#include <cstdint>
#include <string>

// One document the folder sync has copied: the printer's listing values it
// was copied under, the local file it became and that file's SHA-256.
struct SyncRecord {
    std::string name; // as the box lists it
    int64_t size = 0;
    int64_t time = 0; // printer time stamp, seconds since 1970
    std::string localName;
    std::string sha256; // 64 lower-case hex digits
    // Deleted on the printer after the copy; a later document listed with
    // the same values is then a new one.
    bool removed = false;
    // Taken over from a state that did not name the printer: the copy may
    // come from another printer with a box of the same name, so the document
    // is deleted only after a fresh download matched it.
    bool adopted = false;
    // The searchable PDF beside the copy (sync with OCR): to be made (also
    // after a restart), made under ocrName, or failed (not tried again).
    enum class Ocr { kNone, kPending, kDone, kFailed };
    Ocr ocr = Ocr::kNone;
    std::string ocrName;
};
