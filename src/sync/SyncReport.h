#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// What the folder sync did or, in a dry run, would do.
enum class SyncAction {
    kFetch,   // a document copied into the folder
    kRemove,  // a copied document deleted on the printer
    kMatch,   // a rebuild found a document's copy already in the folder
    kWarning, // a document left for the next run (short copy, failed delete)
    kError,   // the run or this poll could not go on
    kStatus,  // the printer became reachable or unreachable
    kOcr      // a searchable PDF made beside a copy
};

struct SyncEvent {
    SyncAction action = SyncAction::kStatus;
    std::string name; // the document as the box lists it
    std::string file; // the local file name
    int64_t size = -1;
    std::string sha256;
    std::string text; // warnings, errors, status
    bool dryRun = false;
};

// Writes sync events for a person (actions on out, warnings, errors and
// status changes on err, with control characters escaped) or, with json,
// one JSON object a line on out.
class CSyncReport {
public:
    CSyncReport(bool json, bool quiet, std::FILE* out, std::FILE* err);
    void Emit(const SyncEvent& event);
    // A JSON string literal of text; bytes that are not UTF-8 become U+FFFD.
    static std::string JsonString(const std::string& text);
    static std::string JsonLine(const SyncEvent& event);

private:
    bool m_json;
    bool m_quiet;
    std::FILE* m_out;
    std::FILE* m_err;
};
