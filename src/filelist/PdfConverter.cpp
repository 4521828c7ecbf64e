/*
 * Checks the paths of one PDF conversion, runs the conversion function on them and turns its
 * result into 1, or into 0 with an error or a cancel mark. The constructor settles the paths, and
 * an unusable one stays empty until Convert() refuses it. While the function runs it calls back
 * into OnProgress(), which reaches the object through the user pointer and the progress window
 * through m_progress.
 */
#include "filelist/PdfConverter.h"

#include <algorithm>
#include <utility>

#include "filelist/FileProgress.h"
#include "session/FtpSession.h"
#include "util/FileSystem.h"
#include "util/Paths.h"
#include "util/ResourceLibrary.h"

namespace {

constexpr uint32_t kPathEmpty = 1301;
constexpr uint32_t kPathEmptyText = 2006;
constexpr uint32_t kSourceMissing = 1302;
constexpr uint32_t kTempFolderMissing = 1303;
constexpr uint32_t kFailedText = 2600;
constexpr uint32_t kStoppedCode = 10303;
constexpr uint32_t kStoppedText = 2004;
// Added to the library's result to form the error code, so a result of 7 is reported as 25007.
constexpr uint32_t kResultCodeBase = 25000;
constexpr uint32_t kConvertingText = 2601;
constexpr std::size_t kTitleShown = 13;

// The converter's results that count as success: 19 is a success the
// library may report besides 0.
constexpr int kSuccessResults[] = {SLIMDOC_OK, 19};

std::string AbsoluteOrEmpty(const std::string& path) {
    std::string out;
    if (path.empty() || !MakeAbsolutePath(path, out))
        return {};
    return out;
}

} // namespace

CPdfConverter::CPdfConverter(const std::string& source, const std::string& destination,
                             const std::string& title, IJobView* view, ConvertFunction convert)
    : m_source(AbsoluteOrEmpty(source)), m_destination(AbsoluteOrEmpty(destination)),
      m_title(title), m_view(view), m_convert(std::move(convert)) {
    const std::string temp = GetSystemTempFolder();
    m_tempFolder = SetTrailingSlash(temp, false);
    if (m_tempFolder.empty())
        m_tempFolder = temp; // the root keeps its '/'
}

std::string CPdfConverter::DisplayTitle(const std::string& title, const std::string& source) {
    std::string shown = title.empty() ? GetFileName(source) : title;
    // A title of 13 bytes stays whole; one of 20 becomes its first 13 and the dots, 16 in all.
    if (shown.size() > kTitleShown)
        shown = shown.substr(0, kTitleShown) + "...";
    return shown;
}

int CPdfConverter::Percent(int done, int total) {
    if (total <= 0)
        return 0;
    // Worked in double because done * 100 would overflow an int for large files. The cast drops
    // the fraction: 2 of 3 gives 66, and 150 of 100 is held at 100.
    const double percent = static_cast<double>(done) * 100.0 / static_cast<double>(total);
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

int CPdfConverter::OnProgress(int done, int total, void* user) {
    auto* self = static_cast<CPdfConverter*>(user);
    if (self->m_progress == nullptr)
        return 0;
    if (self->m_progress->Cancelled()) {
        // Set before the stop is asked for: this is how Convert() tells the person's cancel from a
        // stop the library made itself.
        self->m_cancelled = true;
        return 1;
    }
    self->m_progress->SetPercent(Percent(done, total));
    return 0;
}

int CPdfConverter::Convert() {
    m_error.Clear();
    m_cancelled = false;
    if (m_source.empty() || m_destination.empty() || m_tempFolder.empty()) {
        m_error.SetId(kPathEmpty, kPathEmptyText, kStyleStop);
        return 0;
    }
    if (!IsFile(m_source)) {
        m_error.SetId(kSourceMissing, kFailedText, kStyleStop);
        return 0;
    }
    if (!IsFolder(m_tempFolder)) {
        m_error.SetId(kTempFolderMissing, kFailedText, kStyleStop);
        return 0;
    }
    // The title is a file name and may hold "%".
    const std::string text =
        FormatMessageWith(LoadText(kConvertingText), DisplayTitle(m_title, m_source));
    int result = 0;
    {
        // The inner block ends the progress object before the result is judged.
        CFileProgress progress(m_view, text, 0, false);
        progress.SetPercent(0);
        m_progress = &progress;
        // The destination is not removed first: the library writes beside
        // it and replaces it only with a complete file.
        result = m_convert ? m_convert(m_source.c_str(), m_destination.c_str(),
                                       m_tempFolder.c_str(), &CPdfConverter::OnProgress, this)
                           : SLIMDOC_ERROR_INTERNAL;
        // Cleared while progress still exists, so the member never points at a dead local.
        m_progress = nullptr;
    }
    // Success is looked for before the cancel, so a run that finished in spite of a cancel still
    // returns 1, with Cancelled() true.
    for (const int success : kSuccessResults) {
        if (result == success)
            return 1;
    }
    if (result == SLIMDOC_STOPPED) {
        // The person's own cancel is no failure to tell about.
        if (m_cancelled)
            return 0;
        // A stop that OnProgress() did not ask for is reported as an error.
        m_error.SetId(kStoppedCode, kStoppedText, kStyleStop);
        return 0;
    }
    // The library's own number can be read off the code.
    m_error.SetId(static_cast<uint32_t>(static_cast<int>(kResultCodeBase) + result), kFailedText,
                  kStyleStop);
    return 0;
}
