#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "slimdoc/Slimdoc.h"
#include "util/ErrorInfo.h"

class CFileProgress;
class IJobView;

// One conversion of a PDF file into the converter's compact form, with its
// progress in the single-file progress window. Short-lived: made for one
// file, asked once, its message read afterwards.
class CPdfConverter {
public:
    // The converter library's one call; SlimdocConvert unless a test feeds
    // its own results.
    using ConvertFunction =
        std::function<int(const char* source, const char* destination, const char* tempFolder,
                          SlimdocProgress progress, void* user)>;

    // title: what the progress window names ("" for the source's file
    // name). view may be null: no progress is shown and nothing cancels.
    CPdfConverter(const std::string& source, const std::string& destination,
                  const std::string& title, IJobView* view,
                  ConvertFunction convert = SlimdocConvert);

    // 1 on success. 0 otherwise: Error() holds the reason, or nothing when
    // the person cancelled (Cancelled() then tells).
    [[nodiscard]] int Convert();

    const CErrorInfo& Error() const { return m_error; }
    bool Cancelled() const { return m_cancelled; }
    // Absolute, or "" when a path could not be made absolute.
    const std::string& Source() const { return m_source; }
    const std::string& Destination() const { return m_destination; }
    // The system's temporary folder without a trailing '/'.
    const std::string& TempFolder() const { return m_tempFolder; }

    // The title the progress window shows: title, or the source's file name
    // when it is empty; a long one is cut and marked with "...".
    static std::string DisplayTitle(const std::string& title, const std::string& source);
    // done of total as a whole percentage; 0 for a total of 0 or less.
    [[nodiscard]] static int Percent(int done, int total);

private:
    [[nodiscard]] static int OnProgress(int done, int total, void* user);

    std::string m_source;
    std::string m_destination;
    std::string m_tempFolder;
    std::string m_title;
    IJobView* m_view;
    ConvertFunction m_convert;
    CErrorInfo m_error;
    bool m_cancelled = false;
    // The open progress window while the library runs.
    CFileProgress* m_progress = nullptr;
};
