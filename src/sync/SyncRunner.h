#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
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
    bool dryRun = false;
    bool rebuildState = false;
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
// later poll fetches only what is new. A document is deleted on the printer
// (when asked) only once its copy and its checksum are on the disk and the
// listing still shows it as copied. Local files the state does not know are
// never touched. The session must be created; the runner logs in and out.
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
        std::string why; // of lost
    };
    // Acts on one listing: deletions of confirmed copies, then (with fetch)
    // the documents the folder lacks.
    PassResult Pass(const std::vector<BoxFileEntry>& listing, bool fetch);

    // NAME, "NAME (2).EXT", "NAME (3).EXT" ... for number 1, 2, 3 ...
    static std::string NumberedName(const std::string& name, int number);

private:
    PassResult PassOnce(const std::vector<BoxFileEntry>& listing, bool fetch);
    bool ShownBefore(SyncAction action, const std::string& name, const std::string& text);
    enum class FetchEnd { kDone, kLeft, kDiskFull, kLocalFailure, kLost, kCancelled };
    FetchEnd Fetch(const BoxFileEntry& entry, PassResult& result);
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
    // Warnings and errors said by the last poll and by this one.
    std::unordered_set<std::string> m_shownLastPass;
    std::unordered_set<std::string> m_shownThisPass;
    // The log-in of a running Run.
    const PrinterEntry* m_printer = nullptr;
    const BoxLogin* m_login = nullptr;
    // Rebuild: local files by size, their digests made when first needed.
    std::multimap<int64_t, std::string> m_unknownBySize;
    std::map<std::string, std::string> m_unknownDigests;
};
