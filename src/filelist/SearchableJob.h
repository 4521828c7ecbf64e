#pragma once

#include <string>
#include <vector>

#include "ocr/OcrResult.h"
#include "util/ErrorInfo.h"

class IJobHost;

// The documents of one Make Searchable PDF command: recognised one after the
// other on the session's worker into a private folder, where each result
// waits until the person has chosen where it goes. The folder and what is
// left in it go with the object, so a cancelled or unsaved run leaves no file.
class CSearchableJob {
public:
    struct Document {
        std::string name;  // as the box lists it
        std::string input; // the fetched copy
        // The searchable PDF in the private folder, there when made.
        std::string output;
        bool made = false;
        SOcrResult result;
        CErrorInfo error;
    };

    explicit CSearchableJob(std::string languages);
    ~CSearchableJob();
    CSearchableJob(const CSearchableJob&) = delete;
    CSearchableJob& operator=(const CSearchableJob&) = delete;

    // Makes the private folder; 0 with the reason pending.
    [[nodiscard]] int Prepare();
    void Add(const std::string& name, const std::string& input);
    // The job body on the worker: 1 when every document was tried (each may
    // have failed on its own), 0 when the cancel ended it.
    [[nodiscard]] int Run(IJobHost& host);

    std::vector<Document>& Documents() { return m_documents; }
    bool Cancelled() const { return m_cancelled; }

    // What the save dialog proposes for a box's document: NAME.pdf, or
    // NAME.ocr.pdf for a PDF, so that the original keeps its name.
    static std::string ProposedName(const std::string& name, bool pdf);

private:
    void RemoveFolder();

    std::string m_languages;
    std::string m_folder;
    std::vector<Document> m_documents;
    bool m_cancelled = false;
};
