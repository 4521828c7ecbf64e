#include "cli/CliApp.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "app/SessionSetup.h"
#include "backup/BackupSet.h"
#include "backup/JobLaunch.h"
#include "backup/RestoreSet.h"
#include "backup/SetInspector.h"
#include "cli/FleetShard.h"
#include "config/SettingsPaths.h"
#include "session/JobHost.h"
#include "util/BoxLogin.h"
#include "util/FileSystem.h"
#include "util/MessageReport.h"
#include "util/Names.h"
#include "util/Paths.h"
#include "util/ReplacingFile.h"
#include "util/SecretWipe.h"
#include "util/TerminalText.h"

namespace {

constexpr const char* kInteractivePrinterName = "PRINTER";
constexpr const char* kBoxListUser = "BOXLIST";
constexpr const char* kPublicBox = "PUBLIC";
constexpr std::size_t kBoxPasswordMax = 127;
constexpr uint32_t kEmptyPasswordCode = 271;
constexpr uint32_t kEmptyPasswordMessage = 2080;
constexpr int kDrainWaitMs = 100;
constexpr int kIdleRoundsAfterEnd = 10;
// A book file for backup-all may list far more printers than a person's book.
constexpr int kMaxFleetPrinters = 10000;

void Complain(const std::string& text) {
    std::fprintf(stderr, "arkleto-cli: %s\n", text.c_str());
}

void ComplainInfo(const CErrorInfo& info) {
    std::fprintf(stderr, "%s\n", FormatMessageText(info).c_str());
}

// Says on stderr what a listing could not take in: each unreadable line
// kept with its text, how many more, and a failed data connection. True
// when there was anything to say (the command then ends with warnings).
bool WarnListingGaps(const CFtpSession::ListingGaps& gaps, const std::string& list) {
    for (const FtpListProblem& problem : gaps.problems) {
        std::fprintf(stderr,
                     "arkleto-cli: warning: line %u of %s could not be read: \"%s\" (%llu "
                     "bytes)\n",
                     problem.lineNumber, list.c_str(), EscapeForTerminal(problem.raw).c_str(),
                     static_cast<unsigned long long>(problem.length));
    }
    const int more = gaps.unreadable - static_cast<int>(gaps.problems.size());
    if (more > 0) {
        std::fprintf(stderr, "arkleto-cli: warning: %d more lines of %s could not be read\n", more,
                     list.c_str());
    }
    if (gaps.incomplete) {
        std::fprintf(stderr,
                     "arkleto-cli: warning: %s may be incomplete: its data connection failed "
                     "before the end\n",
                     list.c_str());
    }
    return gaps.Any();
}

// Names from the printer as standard output takes them: escaped for a
// person on a terminal, else kept exact for programs with only what would
// break a line or a field escaped.
std::string OutputName(const char* name) {
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    return terminal ? EscapeForTerminal(name) : EscapeForTabSeparated(name);
}

std::string LocalTime(int64_t t) {
    const std::time_t value = static_cast<std::time_t>(t);
    std::tm local{};
    char text[32] = "";
    if (localtime_r(&value, &local) != nullptr) {
        std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    }
    return text;
}

// Leaves no text lookup pointing at a library that is about to go.
struct CTextsInUse {
    CTextsInUse() = default;
    CTextsInUse(const CTextsInUse&) = delete;
    CTextsInUse& operator=(const CTextsInUse&) = delete;
    ~CTextsInUse() { SetActiveResourceLibrary(nullptr); }
};

} // namespace

std::atomic<int>& CCliApp::Interrupted() {
    static std::atomic<int> flag{0};
    return flag;
}

CCliApp::CCliApp(const CliOptions& options)
    : m_options(options), m_view(options.quiet, &Interrupted()) {
    m_passwords.SetFile(options.passwordFile);
    m_presenter.SetAnswerYes(options.createBase);
    SetMessagePresenter(&m_presenter);
}

CCliApp::~CCliApp() {
    m_session.Logout();
    SetMessagePresenter(nullptr);
}

// The same settings and session set-up as the program's start-up, without
// its single-instance claim and cache clean-ups: the command line runs from
// cron beside an open program.
bool CCliApp::Init() {
    // Without a writable user folder the settings go to the temporary one.
    (void)ProbeUserFolder();
    if (!m_settings.LoadResourceLibrary()) {
        ShowMessage();
        return false;
    }
    m_settings.LoadAll();
    if (m_session.Create(&m_pump) != 1) {
        ShowMessage();
        return false;
    }
    m_session.SetJobView(&m_view);
    SessionOverrides overrides;
    overrides.timeoutSeconds = m_options.timeout;
    overrides.pauseMs = m_options.pauseMs;
    overrides.trace = m_options.trace ? 1 : -1;
    ConfigureSession(m_session, m_settings, nullptr, overrides);
    m_pump.SetInlineHandler([this](int kind, int id) { m_session.HandleNotify(kind, id); });
    m_session.SetNotifyCallback([this](int kind, int id, int) {
        if (kind != kNotifyFinished) {
            return 0;
        }
        NotifyRecord record;
        if (m_session.GetRecord(kNotifyFinished, id, record, 1) == 1) {
            m_finishCode = record.code;
            m_warnings = (record.present & kHasNumbersB) != 0 ? record.numbersB[0] : 0;
        }
        m_finished = true;
        return 1;
    });
    return true;
}

bool CCliApp::MakePrinter(const std::string& address, const std::string& name, PrinterEntry& out) {
    std::string host;
    int port = 0;
    if (!SplitPrinterAddress(address, host, port)) {
        Complain("not a printer address: " + address + " (host or host:port)");
        return false;
    }
    int code = 0;
    std::string text;
    if (!MakeEntry(out, name.c_str(), address.c_str())) {
        // Only for the code and text of the refusal.
        (void)ValidateEntry(name.c_str(), address.c_str(), &code, &text);
        Complain(text.empty() ? "invalid printer name or address" : text);
        return false;
    }
    return true;
}

bool CCliApp::ReadPassword(const std::string& prompt, std::string& out) {
    std::string error;
    if (!m_passwords.Get(prompt, out, error)) {
        Complain(error);
        m_passwordMissing = true;
        return false;
    }
    return true;
}

bool CCliApp::MakeLogin(const std::string& address, const std::string& box, PrinterEntry& printer,
                        BoxLogin& login) {
    if (!MakePrinter(address, kInteractivePrinterName, printer)) {
        return false;
    }
    std::string password;
    if (box == kPublicBox) {
        password = m_settings.GetPublicPassword();
    } else {
        if (!ReadPassword("Password for box " + box + ": ", password)) {
            return false;
        }
        if (password.size() > kBoxPasswordMax) {
            password.resize(kBoxPasswordMax);
        }
        if (password.empty()) {
            ReportMessageId(kEmptyPasswordCode, kEmptyPasswordMessage, kStyleInformation);
            return false;
        }
    }
    const bool made = MakeBoxLogin(login, box.c_str(), password.c_str());
    WipeSecret(password);
    if (!made) {
        ShowMessage();
        return false;
    }
    return true;
}

bool CCliApp::LoginBox(const std::string& address, const std::string& box) {
    PrinterEntry printer;
    BoxLogin login;
    if (!MakeLogin(address, box, printer, login)) {
        return false;
    }
    const int ok = m_session.Login(printer, login);
    std::memset(login.password, 0, sizeof(login.password));
    if (ok != 1) {
        ShowMessage();
        return false;
    }
    return true;
}

int CCliApp::Boxes(const std::string& address) {
    PrinterEntry printer;
    if (!MakePrinter(address, kInteractivePrinterName, printer)) {
        return kExitUsage;
    }
    BoxLogin login;
    if (!MakeBoxLogin(login, kBoxListUser, m_settings.GetBoxListPassword().c_str()) ||
        m_session.Login(printer, login) != 1) {
        ShowMessage();
        return kExitFailure;
    }
    int count = 0;
    std::vector<std::string> names;
    if (m_session.GetBoxList(count, names) != 1) {
        ShowMessage();
        m_session.Logout();
        return kExitFailure;
    }
    for (const std::string& name : names) {
        std::printf("%s\n", OutputName(name.c_str()).c_str());
    }
    const bool gaps = WarnListingGaps(m_session.LastListingGaps(), "the box list");
    m_session.Logout();
    return gaps ? kExitWarnings : kExitOk;
}

int CCliApp::Files(const std::string& address, const std::string& box) {
    if (!LoginBox(address, box)) {
        return m_passwordMissing ? kExitUsage : kExitFailure;
    }
    int count = 0;
    std::vector<BoxFileEntry> entries;
    if (m_session.GetFileList(count, entries) != 1) {
        ShowMessage();
        m_session.Logout();
        return kExitFailure;
    }
    for (const BoxFileEntry& entry : entries) {
        std::printf("%s\t%lld\t%s\n", OutputName(entry.name).c_str(),
                    static_cast<long long>(entry.size), LocalTime(entry.time).c_str());
    }
    const bool gaps = WarnListingGaps(m_session.LastListingGaps(),
                                      "the file list of box " + EscapeForTerminal(box));
    m_session.Logout();
    return gaps ? kExitWarnings : kExitOk;
}

int CCliApp::Get(const std::string& address, const std::string& box,
                 const std::vector<std::string>& names, const std::string& toFolder) {
    std::string folder = toFolder.empty() ? std::string(".") : toFolder;
    if (!std::filesystem::is_directory(folder)) {
        Complain("not a folder: " + folder);
        return kExitUsage;
    }
    if (!LoginBox(address, box)) {
        return m_passwordMissing ? kExitUsage : kExitFailure;
    }
    int count = 0;
    std::vector<BoxFileEntry> entries;
    if (m_session.GetFileList(count, entries) != 1) {
        ShowMessage();
        m_session.Logout();
        return kExitFailure;
    }
    int result = kExitOk;
    for (const std::string& name : names) {
        const BoxFileEntry* found = nullptr;
        for (const BoxFileEntry& entry : entries) {
            if (name == entry.name) {
                found = &entry;
            }
        }
        if (found == nullptr || !IsPlainFileName(name)) {
            Complain("no such file in box " + box + ": " + name);
            result = kExitFailure;
            continue;
        }
        const std::string path = (std::filesystem::path(folder) / name).string();
        // What an earlier get of this name left when it was killed.
        CReplacingFile::RemoveStale(path);
        int cancelled = 0;
        CFtpSession::SizeOutcome outcome;
        // An existing file of that name is replaced only by a complete copy
        // whose size is the listed one.
        if (m_session.DownloadToFile(*found, path, cancelled, true, &outcome) != 1) {
            ShowMessage();
            result = kExitFailure;
            continue;
        }
        if (cancelled == 1) {
            m_session.Logout();
            return kExitCancelled;
        }
        if (outcome.sizeDiffers) {
            const std::string sizes = name + ": received " + std::to_string(outcome.received) +
                                      " bytes, the printer listed " + std::to_string(found->size);
            Complain(outcome.kept ? sizes + "; the received bytes are kept in " + path
                                  : sizes + "; the existing " + path +
                                        " was left as it was and the received bytes dropped");
            result = result == kExitOk ? kExitWarnings : result;
        }
        if (outcome.kept && !m_options.quiet) {
            std::printf("%s\n", path.c_str());
        }
    }
    m_session.Logout();
    return result;
}

bool CCliApp::AbsoluteFolder(const std::string& in, std::string& out) {
    return MakeAbsoluteFolder(in, out);
}

int CCliApp::RunJob() {
    m_finished = false;
    m_finishCode = 0;
    m_warnings = 0;
    bool stopAsked = false;
    int idleRounds = 0;
    const auto handler = [this](int kind, int id) { m_session.HandleNotify(kind, id); };
    while (!m_finished) {
        const int handled = m_pump.Drain(handler, kDrainWaitMs);
        if (Interrupted() != 0 && !stopAsked) {
            // The same path as a cancel in the progress window.
            stopAsked = true;
            m_view.RequestCancel();
            m_session.StopJob();
            continue;
        }
        if (handled == 0 && m_session.IsJobRunning() == 0) {
            // The end notification cannot be lost unless memory ran out.
            if (++idleRounds > kIdleRoundsAfterEnd) {
                m_finishCode = kJobFailedCode;
                break;
            }
        } else {
            idleRounds = 0;
        }
    }
    return m_finishCode;
}

int CCliApp::ExitCodeFor(int finishCode) const {
    if (finishCode == 0) {
        return kExitOk;
    }
    if (finishCode == kJobCancelledCode || Interrupted() != 0) {
        return kExitCancelled;
    }
    return kExitFailure;
}

namespace {

// False when the log is refused and the job must not start: a log path that
// is a symbolic link is never written through (its target stays as it was).
template <typename TSet>
bool OpenJobLog(TSet& set, const std::string& logFile, bool noLog, int settingsSwitch,
                const std::string& settingsPath) {
    if (noLog) {
        // No log: nothing to open, nothing to fail.
        (void)set.OpenLog(0, "");
        return true;
    }
    const std::string& path = logFile.empty() ? settingsPath : logFile;
    if (logFile.empty() && settingsSwitch == 1) {
        std::string folder;
        if (GetFolderPart(settingsPath, folder)) {
            // A folder that cannot be made fails the opening of the log.
            (void)CreateFolderPath(folder);
        }
    }
    const int opened = set.OpenLog(logFile.empty() ? settingsSwitch : 1, path);
    if (opened != 1 && set.LogOpenErrno() == ELOOP) {
        Complain("the log " + path + " is a symbolic link; refused, nothing was started");
        return false;
    }
    // A log that cannot be created is not fatal: the job runs without one.
    if (opened != 1 && !logFile.empty()) {
        CErrorInfo error;
        set.CopyError(error);
        ComplainInfo(error);
    }
    return true;
}

// A log another job is writing is left to it; this job's log went to a
// numbered name beside it, and the person is told where.
template <typename TSet> void NoteLogRedirect(const TSet& set) {
    std::string actual;
    if (set.LogRedirected() == 1 && set.GetLogPath(actual) == 1) {
        Complain("the log " + set.RequestedLogPath() +
                 " is in use by another job; this job writes its log to " + actual);
    }
}

} // namespace

bool CCliApp::ReadJobInputs(const std::string& address, const std::string& printerName,
                            const std::string& folderArgument, PrinterEntry& printer,
                            std::string& folder, std::string& password) {
    if (!MakePrinter(address, printerName, printer)) {
        return false;
    }
    if (!AbsoluteFolder(folderArgument, folder)) {
        Complain("not a usable folder: " + folderArgument);
        return false;
    }
    return ReadPassword("ADMIN password: ", password);
}

void CCliApp::OpenLinkSource(const BackupLinkOptions& linking, const std::string& base,
                             const std::string& printerName, CLinkSource& links) const {
    if (linking.full || linking.linkDest.empty()) {
        return;
    }
    links.SetVerifyCount(linking.verifyLinked);
    std::string why;
    if (linking.linkDest != "auto") {
        std::string folder;
        if (!AbsoluteFolder(linking.linkDest, folder)) {
            folder = linking.linkDest;
        }
        if (!links.Open(folder, printerName, base, why)) {
            Complain("warning: --link-dest " + linking.linkDest + " cannot be linked from: " + why +
                     "; every file is downloaded");
        }
        return;
    }
    std::vector<std::string> passedOver;
    const std::string newest = CLinkSource::FindNewest(base, printerName, base, passedOver);
    // A newer set that cannot be used is worth a look, quiet or not.
    for (const std::string& line : passedOver) {
        Complain("warning: not linking from " + line);
    }
    if (newest.empty()) {
        if (!m_options.quiet) {
            Complain("note: no earlier complete set of " + printerName + " in " + base +
                     "; every file is downloaded");
        }
        return;
    }
    if (!links.Open(newest, printerName, base, why)) {
        Complain("warning: " + newest + " cannot be linked from: " + why +
                 "; every file is downloaded");
    }
}

int CCliApp::Backup(const std::string& address, const std::string& printerName,
                    const std::string& baseFolder, const std::string& logFile, bool noLog,
                    const BackupLinkOptions& linking) {
    PrinterEntry printer;
    std::string base;
    std::string password;
    if (!ReadJobInputs(address, printerName, baseFolder, printer, base, password)) {
        return kExitUsage;
    }
    auto set = std::make_unique<CBackupSet>();
    PrepareJobSession(m_session);
    if (!OpenJobLog(*set, logFile, noLog, m_settings.GetBackupLog(),
                    m_settings.GetBackupLogFileName())) {
        WipeSecret(password);
        return kExitFailure;
    }
    NoteLogRedirect(*set);
    // Chosen before the new set exists, so that it is never its own source.
    CLinkSource links;
    OpenLinkSource(linking, base, printerName, links);
    const int created = set->Create(base, &printer);
    if (created != 1) {
        if (created < 0) {
            Complain("the base folder does not exist (--create-base creates it): " + base);
        } else {
            CErrorInfo error;
            set->CopyError(error);
            ComplainInfo(error);
        }
        WipeSecret(password);
        return kExitFailure;
    }
    const bool counting = !linking.full && !linking.linkDest.empty();
    if (counting) {
        set->CountLinks(links.IsOpen() ? links.Folder().substr(links.Folder().rfind('/') + 1)
                                       : std::string());
    }
    const int launched = LaunchBackup(m_session, m_settings, *set, printer, password.c_str(),
                                      links.IsOpen() ? &links : nullptr);
    WipeSecret(password);
    if (launched != 1) {
        return kExitFailure;
    }
    const int code = RunJob();
    std::string logPath;
    std::string setFolder = m_settings.GetCurrentBackupSetFolder();
    if (EndBackup(m_session, m_settings, *set, code, logPath) != 1) {
        return ExitCodeFor(code);
    }
    if (!logPath.empty() && !m_options.quiet) {
        std::fprintf(stderr, "log: %s\n", logPath.c_str());
    }
    std::printf("%s\n", setFolder.c_str());
    if (counting) {
        const long long linked = set->LinkedFiles();
        const long long linkedBytes = set->LinkedBytes();
        std::fprintf(stderr,
                     "linked %lld files (%lld bytes), downloaded %lld files (%lld bytes)%s%s\n",
                     linked, linkedBytes, static_cast<long long>(set->DataFileCount()) - linked,
                     static_cast<long long>(set->DataBytes()) - linkedBytes,
                     links.IsOpen() ? " from " : "", links.IsOpen() ? links.Folder().c_str() : "");
        if (links.Refused() > 0) {
            Complain("warning: " + std::to_string(links.Refused()) +
                     " earlier copies could not be linked and were downloaded (see the log)");
        }
        if (links.Mismatches() > 0) {
            Complain(std::to_string(links.Mismatches()) +
                     " linked copies differ from the printer's files downloaded again; the "
                     "downloads are kept (see the log)");
        }
    }
    if (m_warnings > 0) {
        Complain("completed with warnings: " + std::to_string(m_warnings) +
                 " file(s) differ from the printer's file list, were left out or differ from "
                 "their linked copy (see the log)");
        return kExitWarnings;
    }
    return kExitOk;
}

int CCliApp::Restore(const std::string& address, const std::string& printerName,
                     const std::string& setFolder, const std::string& logFile, bool noLog) {
    PrinterEntry printer;
    std::string folder;
    std::string password;
    if (!ReadJobInputs(address, printerName, setFolder, printer, folder, password)) {
        return kExitUsage;
    }
    auto set = std::make_unique<CRestoreSet>();
    PrepareJobSession(m_session);
    if (!OpenJobLog(*set, logFile, noLog, m_settings.GetRestoreLog(),
                    m_settings.GetRestoreLogFileName())) {
        WipeSecret(password);
        return kExitFailure;
    }
    NoteLogRedirect(*set);
    if (set->Open(folder, &printer) != 1) {
        CErrorInfo error;
        set->CopyError(error);
        if (error.IsSet()) {
            ComplainInfo(error);
        } else {
            Complain("cannot open the backup set " + folder);
        }
        WipeSecret(password);
        return kExitFailure;
    }
    // A set without its completion record may lack files; what it holds is
    // still restored.
    const std::string incomplete = CSetInspector::IncompleteReason(folder);
    if (!incomplete.empty()) {
        Complain("warning: " + incomplete + "; restoring what it holds");
    }
    const int launched = LaunchRestore(m_session, m_settings, *set, printer, password.c_str());
    WipeSecret(password);
    if (launched != 1) {
        return kExitFailure;
    }
    const int code = RunJob();
    std::string logPath;
    if (EndRestore(m_session, *set, code, logPath) != 1) {
        return ExitCodeFor(code);
    }
    if (!logPath.empty() && !m_options.quiet) {
        std::fprintf(stderr, "log: %s\n", logPath.c_str());
    }
    for (const LeftOutEntry& entry : set->Rule().LeftOut()) {
        std::fprintf(stderr, "left out by the backup: %s/%s (%s)\n", entry.box.c_str(),
                     entry.name.c_str(), entry.reason.c_str());
    }
    if (m_warnings > 0) {
        Complain("completed with warnings: " + std::to_string(m_warnings) +
                 " (files the backup left out or whose size differs from the printer's file "
                 "list, or an incomplete set; see the log)");
        return kExitWarnings;
    }
    return kExitOk;
}

int CCliApp::BackupAll(FleetOptions fleet, const std::string& bookFile) {
    CPrinterAddressBook book;
    if (!bookFile.empty()) {
        if (!IsFile(bookFile) || !book.Load(bookFile, "MFP", kMaxFleetPrinters)) {
            Complain("cannot read the address book " + bookFile);
            return kExitUsage;
        }
    } else {
        book.CopyFrom(m_settings.AddressBook());
    }
    if (book.GetCount() == 0) {
        Complain("the address book holds no printer");
        return kExitUsage;
    }
    std::vector<PrinterEntry> printers = book.Entries();
    if (!fleet.shard.empty()) {
        CFleetShard shard;
        std::string why;
        if (!shard.Parse(fleet.shard, std::getenv(CFleetShard::kIndexEntry), why)) {
            Complain(why);
            return kExitUsage;
        }
        const std::size_t all = printers.size();
        std::erase_if(printers, [&shard](const PrinterEntry& printer) {
            return !shard.Holds(
                std::string(printer.name, strnlen(printer.name, sizeof printer.name)));
        });
        if (!m_options.quiet) {
            std::fprintf(stderr, "shard %u/%u: %zu of %zu printers\n", shard.Index(), shard.Count(),
                         printers.size(), all);
        }
    }
    std::string base;
    if (!AbsoluteFolder(fleet.baseFolder, base) || !IsFolder(base)) {
        Complain("not a folder: " + fleet.baseFolder);
        return kExitUsage;
    }
    fleet.baseFolder = base;
    if (fleet.logFolder.empty()) {
        fleet.logFolder = GetJobLogFolder() + "backup-all";
    } else if (!AbsoluteFolder(fleet.logFolder, fleet.logFolder)) {
        Complain("not a usable folder: " + fleet.logFolder);
        return kExitUsage;
    }
    if (!fleet.passwordDir.empty()) {
        if (!IsFolder(fleet.passwordDir)) {
            Complain("not a folder: " + fleet.passwordDir);
            return kExitUsage;
        }
    } else if (!ReadPassword("ADMIN password: ", fleet.password)) {
        return kExitUsage;
    }
    fleet.quiet = m_options.quiet;
    fleet.pauseMs = m_options.pauseMs;
    fleet.timeout = m_options.timeout;
    CFleetBackup runner(fleet, &Interrupted());
    const int code = runner.Run(printers);
    WipeSecret(fleet.password);
    runner.PrintSummary(stdout);
    return code;
}

int CCliApp::Unpack(const std::string& setFolder, const std::string& toFolder) {
    // The texts, so that a full disk is said as a backup says it; without
    // them the system's own words stand.
    CAppSettings texts;
    if (!texts.LoadResourceLibrary()) {
        PendingMessage().Clear();
    }
    const CTextsInUse inUse;
    std::string target;
    if (!AbsoluteFolder(toFolder, target) || !CreateFolderPath(target)) {
        Complain("cannot create " + toFolder);
        return kExitFailure;
    }
    // An incomplete set is unpacked as far as it goes, with a warning; the
    // inspector's verdicts are the exit codes, as for verify.
    CSetInspector inspector;
    std::string error;
    const int verdict = inspector.Unpack(setFolder, target, error);
    if (verdict != CSetInspector::kSetComplete) {
        Complain(error);
    }
    return verdict;
}

// 0 complete and sound, 1 damaged (or not a set), 3 incomplete: the
// inspector's verdicts are the exit codes.
int CCliApp::Verify(const std::string& setFolder) {
    CSetInspector inspector;
    std::string why;
    const int verdict = inspector.Verify(setFolder, why);
    if (verdict != CSetInspector::kSetComplete) {
        Complain(why);
    }
    return verdict;
}

int CCliApp::Sync(const std::string& address, const std::string& box, const CliSyncOptions& sync) {
    SyncOptions options = sync.sync;
    if (!AbsoluteFolder(sync.sync.folder, options.folder)) {
        Complain("not a usable folder: " + sync.sync.folder);
        return kExitFailure;
    }
    options.printer = address;
    options.box = box;
    CSyncReport report(sync.json, m_options.quiet, stdout, stderr);
    CSyncRunner runner(m_session, options, report, &Interrupted());
    if (!runner.Prepare()) {
        return kExitFailure;
    }
    PrinterEntry printer;
    BoxLogin login;
    if (!MakeLogin(address, box, printer, login)) {
        return m_passwordMissing ? kExitUsage : kExitFailure;
    }
    const SyncOutcome outcome = runner.Run(printer, login);
    std::memset(login.password, 0, sizeof(login.password));
    // A consistent table of the runner's ends and the exit codes.
    constexpr struct {
        SyncOutcome outcome;
        int code;
    } kSyncExits[] = {{SyncOutcome::kOk, kExitOk},
                      {SyncOutcome::kWarnings, kExitWarnings},
                      {SyncOutcome::kFailed, kExitFailure},
                      {SyncOutcome::kCancelled, kExitCancelled}};
    for (const auto& row : kSyncExits) {
        if (row.outcome == outcome) {
            return row.code;
        }
    }
    return kExitFailure;
}
