/*
 * Runs text recognition over a list of documents and keeps each searchable PDF in a temporary
 * folder that the object owns. Prepare() has to succeed before Run(), which writes into the folder
 * it makes; Add() fills the list in between. Run() stores the outcome in each document, and the
 * destructor removes the folder with whatever is still in it.
 */
#include "filelist/SearchableJob.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <unistd.h>

#include "ocr/OcrErrors.h"
#include "ocr/OcrOptions.h"
#include "ocr/SearchablePdf.h"
#include "session/FtpWorker.h"
#include "session/JobHost.h"
#include "session/NotifyRecord.h"
#include "util/MessageReport.h"
#include "util/Paths.h"

namespace {

constexpr uint32_t kNoFolderCode = 1411;
constexpr uint32_t kNoFolderText = 2006;

} // namespace

CSearchableJob::CSearchableJob(std::string languages) : m_languages(std::move(languages)) {}

CSearchableJob::~CSearchableJob() {
    RemoveFolder();
}

int CSearchableJob::Prepare() {
    std::string pattern = JoinPath(GetSystemTempFolder(), "arkleto-searchable-XXXXXX");
    // mkdtemp replaces the X's in the string's own buffer, so pattern holds the real folder name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        SetMessageId(kNoFolderCode, kNoFolderText, kStyleStop);
        return 0;
    }
    // Set only on success, so after a failure RemoveFolder() finds nothing to remove.
    m_folder = pattern;
    return 1;
}

void CSearchableJob::Add(const std::string& name, const std::string& input) {
    Document document;
    document.name = name;
    document.input = input;
    m_documents.push_back(std::move(document));
}

int CSearchableJob::Run(IJobHost& host) {
    host.NotifyStart(kNotifyOcrStart, static_cast<int>(m_documents.size()));
    SOcrOptions options;
    options.languages = m_languages;
    options.cancel = &JobCancelFlag();
    // Called under the recogniser's lock, one page at a time, while this
    // thread waits for the pages: the host is never used by two at once.
    options.progress = [&host](int done, int total) {
        const int numbers[4] = {0, 0, total, done};
        host.Notify(kNotifyOcrPage, 0, nullptr, 0, nullptr, nullptr, numbers, nullptr);
    };
    for (std::size_t at = 0; at < m_documents.size(); ++at) {
        Document& document = m_documents[at];
        if (host.IsCancelled()) {
            m_cancelled = true;
            break;
        }
        host.Notify(kNotifyOcrFile, 0, document.name.c_str(), 0, nullptr, nullptr, nullptr,
                    nullptr);
        // Named by position, 0.pdf for the first, so two documents with the same name cannot
        // overwrite each other.
        document.output = JoinPath(m_folder, std::to_string(at) + ".pdf");
        document.made = CSearchablePdf::Make(document.input, document.output, options,
                                             document.result, document.error) == 1;
        // Only the cancel code ends the loop; any other error stays with its document and the next
        // one is tried.
        if (!document.made && document.error.Code() == kOcrCancelled) {
            m_cancelled = true;
            break;
        }
        host.NotifyFileDone(kNotifyOcrFileDone, static_cast<int>(at) + 1);
    }
    if (m_cancelled) {
        host.SetJobErrorCode(kJobCancelledCode);
        return 0;
    }
    return 1;
}

std::string CSearchableJob::ProposedName(const std::string& name, bool pdf) {
    // The "." only serves as the folder argument; GetFileName() takes the folder off again.
    const std::string path = CSearchablePdf::OutputName(
        name, pdf ? CSearchablePdf::Kind::Pdf : CSearchablePdf::Kind::Jpeg, ".");
    return GetFileName(path);
}

void CSearchableJob::RemoveFolder() {
    if (m_folder.empty())
        return;
    // rmdir removes only an empty folder, so the files in it go first.
    if (DIR* dir = ::opendir(m_folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                ::unlink(JoinPath(m_folder, entry->d_name).c_str());
        }
        ::closedir(dir);
    }
    ::rmdir(m_folder.c_str());
    m_folder.clear();
}
