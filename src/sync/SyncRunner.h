#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ftp/BoxFileEntry.h"
#include "sync/SyncReport.h"
#include "sync/SyncState.h"
#include "util/UniqueFd.h"

class CFtpSession;
struct BoxLogin;
struct PrinterEntry;

struct SyncOptions {
    std::string folder;  // absolute
    std::string printer; // the address, for messages
    std::string box;
    bool watch = false;
    int intervalSeconds = 5;
    bool removeAfterCopy = false;
    // Before each delete, download the document again and compare it with
    // its copy: the listing cannot show new content of the same size within
    // the same minute.
    bool removeVerify = false;
    bool dryRun = false;
    bool rebuildState = false;
    // Beside each new copy a searchable PDF (NAME.pdf, NAME.ocr.pdf for a
    // PDF) in these Tesseract languages.
    bool ocr = false;
    std::string ocrLanguages = "eng";
};

enum class SyncOutcome {
    kOk,
    kWarnings, // something was left for a later run
    kFailed,
    kCancelled
};

// Copies the documents of one box into a local folder and keeps them there:
// each through a temporary file that takes a free final name only when its
// size is the listed one, remembered in the folder's CSyncState so that a
// later poll fetches only what is new. The state belongs to one printer and
// box; another printer's state is refused. A document is deleted on the
// printer (when asked) only while the listing still shows it as copied and
// its copy in the folder, read again, still has the recorded size and
// SHA-256 (with removeVerify: and a new download matches it). Local files
// the state does not know are never touched. The session must be created;
// the runner logs in and out.
class CSyncRunner {
public:
    CSyncRunner(CFtpSession& session, const SyncOptions& options, CSyncReport& report,
                const std::atomic<int>* stop);
    ~CSyncRunner();
    CSyncRunner(const CSyncRunner&) = delete;
    CSyncRunner& operator=(const CSyncRunner&) = delete;

    // Checks the folder, locks it against a second sync and reads the state.
    // False when the run must not start (reported).
    [[nodiscard]] bool Prepare();
    // One run, or polls until stopped with watch.
    SyncOutcome Run(const PrinterEntry& printer, const BoxLogin& login);

    struct PassResult {
        int fetched = 0;
        int removed = 0;
        int warnings = 0;
        bool diskFull = false;
        bool localFailure = false; // the folder refused a write (reported)
        bool lost = false;         // the connection broke
        bool cancelled = false;
        bool foreign = false; // the printer is not the state's (reported)
        std::string why;      // of lost
    };
    // Acts on one listing of the logged-in session: deletions of confirmed
    // copies, then (with fetch) the documents the folder lacks. Documents
    // whose names cannot be copied and lines the listing could not read are
    // warnings.
    PassResult Pass(const std::vector<BoxFileEntry>& listing, bool fetch);

    // NAME, "NAME (2).EXT", "NAME (3).EXT" ... for number 1, 2, 3 ...
    static std::string NumberedName(const std::string& name, int number);

private:
    using RecordIndex = std::unordered_map<std::string, std::size_t>;
    enum class FetchEnd { kDone, kLeft, kDiskFull, kLocalFailure, kLost, kCancelled };
    enum class CopyCheck { kIntact, kDiffers, kCancelled };

    // What one Run keeps from poll to poll.
    struct PollState {
        enum class Link { kUnknown, kUp, kDown };
        Link link = Link::kUnknown;
        int pause = 0; // before the next try of a printer out of reach
        bool warned = false;
        std::string where;
    };
    // Says that the printer is out of reach (once) and waits, longer each
    // time.
    void WaitUnreachable(PollState& poll, const std::string& why);
    void NoteReached(PollState& poll);
    // A one-off run's deletions of what it fetched, against a fresh listing.
    void RemoveConfirmed(const PrinterEntry& printer, const BoxLogin& login, PassResult& result);
    // True with outcome set when the poll's result ends the run.
    [[nodiscard]] bool EndsRun(PollState& poll, const PassResult& result, SyncOutcome& outcome);
    // The steps of Prepare; false when the run must not start (reported).
    [[nodiscard]] bool CheckFolder();
    [[nodiscard]] bool LockFolder();
    [[nodiscard]] bool LoadState();
    // Forgets the records and indexes the folder's files by size, for a
    // rebuild to match downloads with.
    void StartRebuild();
    PassResult PassOnce(const std::vector<BoxFileEntry>& listing, bool fetch);
    // Warns of the lines the last listing could not take in; false when it
    // may lack documents.
    [[nodiscard]] bool ListingIsWhole(PassResult& result);
    std::vector<const BoxFileEntry*> Documents(const std::vector<BoxFileEntry>& listing,
                                               PassResult& result);
    SyncRecord* RecordOf(const RecordIndex& index, const BoxFileEntry& entry);
    // False when the pass must end.
    bool RemoveCopies(const std::vector<const BoxFileEntry*>& documents, const RecordIndex& index,
                      std::unordered_set<std::string>& removedNow, PassResult& result);
    bool RemoveCopy(const BoxFileEntry& entry, SyncRecord& record,
                    std::unordered_set<std::string>& removedNow, PassResult& result);
    // DELE of a confirmed copy; false when the pass must end.
    bool Delete(SyncRecord& record, const SyncEvent& event,
                std::unordered_set<std::string>& removedNow, PassResult& result);
    void FetchMissing(const std::vector<const BoxFileEntry*>& documents, RecordIndex& index,
                      const std::unordered_set<std::string>& removedNow, PassResult& result);
    void ShowFetch(const BoxFileEntry& entry);
    void ForgetUnlisted(const std::vector<const BoxFileEntry*>& documents, PassResult& result);
    // Makes the searchable PDFs the state still owes; a failure is a
    // warning and the copy stays as it came.
    void MakeSearchable(PassResult& result);
    void MakeSearchable(SyncRecord& record, PassResult& result);
    // A free name for the searchable PDF of localName; empty when none.
    std::string SearchableName(const std::string& localName) const;
    // Whether the session's printer is the one of the state; binds a state
    // that names none yet. Reports another one.
    [[nodiscard]] bool SamePrinter(PassResult& result);
    CopyCheck CheckCopy(const SyncRecord& record, std::string& why) const;
    bool ShownBefore(SyncAction action, const std::string& name, const std::string& text);
    FetchEnd Fetch(const BoxFileEntry& entry, PassResult& result);
    // A transfer into the temporary file of fetch, held for Keep; sha256 is
    // set when kDone.
    [[nodiscard]] FetchEnd Download(const BoxFileEntry& entry, class CFileFetch& fetch,
                                    std::string& sha256, PassResult& result);
    // Tells why a fetch kept nothing.
    [[nodiscard]] FetchEnd FetchFailure(const BoxFileEntry& entry,
                                        const struct FetchResult& fetched, PassResult& result);
    // Gives a downloaded file a free name, records and reports it.
    FetchEnd Keep(class CReplacingFile& file, const BoxFileEntry& entry, const std::string& sha256,
                  PassResult& result, std::string& localName);
    // A new download compared with the record: same tells whether it
    // matched; other content is kept as a new copy.
    FetchEnd Reverify(const BoxFileEntry& entry, const SyncRecord& record, bool& same,
                      PassResult& result);
    // Sets result from a transfer's end; false when the pass must end.
    [[nodiscard]] bool AfterTransfer(FetchEnd end, PassResult& result);
    [[nodiscard]] bool Commit(class CReplacingFile& file, const BoxFileEntry& entry,
                              std::string& localName, int& error);
    bool Remember(const BoxFileEntry& entry, const std::string& localName,
                  const std::string& sha256);
    [[nodiscard]] bool SaveState(PassResult& result);
    // A local file the state does not know with these bytes, for a rebuild.
    std::string UnknownCopy(int64_t size, const std::string& sha256);
    [[nodiscard]] bool LoginAgain(PassResult& result);
    [[nodiscard]] bool ListBox(const PrinterEntry& printer, const BoxLogin& login,
                               std::vector<BoxFileEntry>& listing, std::string& why);
    void Status(const std::string& text);
    void Warn(const std::string& name, const std::string& text, PassResult& result);
    void Fail(const std::string& text);
    void Wait(int seconds) const;
    bool Stopped() const { return m_stop != nullptr && m_stop->load() != 0; }

    CFtpSession& m_session;
    SyncOptions m_options;
    CSyncReport& m_report;
    const std::atomic<int>* m_stop;
    CSyncState m_state;
    CUniqueFd m_lock;
    // Warnings and errors said by the last pass and by this one.
    std::unordered_set<std::string> m_shownLastPass;
    std::unordered_set<std::string> m_shownThisPass;
    // The log-in of a running Run.
    const PrinterEntry* m_printer = nullptr;
    const BoxLogin* m_login = nullptr;
    // Rebuild: local files by size, their digests made when first needed.
    std::multimap<int64_t, std::string> m_unknownBySize;
    std::map<std::string, std::string> m_unknownDigests;
    // Documents a verifying download found changed, kept anew this run: a
    // second difference is not kept again, so that a printer that sends other
    // bytes on every download cannot fill the disk.
    std::unordered_set<std::string> m_reverified;
};
