/*
 * Carries out the program's dealings with the printer: short commands run directly on one shared
 * FTP client, long jobs run on a worker that borrows the same client. Create comes first, since
 * without its worker no job starts, and SetDeviceType has to precede Login, which compares names.
 * Apart from Login, the commands that talk to the printer pass CheckInteractive, which turns them
 * away while logged out or while a job holds the client. Jobs report through the notification
 * queue; HandleNotify picks the records up by kind and id and moves the progress window, shows an
 * error or passes them to the callback. Failures mostly travel as a 0 result plus a pending
 * message, with m_cancelled and m_relogin telling why.
 */
#include "session/FtpSession.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "cache/LocalCache.h"
#include "cifra/Cifra.h"
#include "config/PrinterEntry.h"
#include "ftp/FileFetch.h"
#include "session/DownloadOperation.h"
#include "session/InteractiveWait.h"
#include "session/JobView.h"
#include "session/NotifyTarget.h"
#include "util/BoxLogin.h"
#include "util/BusyScope.h"
#include "util/FileSystem.h"
#include "util/MessagePresenter.h"
#include "util/MessageReport.h"
#include "util/Names.h"
#include "util/Paths.h"

namespace {

// Codes and messages of the session.
constexpr uint32_t kNoWindowCode = 501;
constexpr uint32_t kJobRunningCode = 502;
// Same number as kJobRunningCode; the message id set with it, kWrongDeviceMessage against
// kGeneralMessage, tells the two apart.
constexpr uint32_t kWrongDeviceCode = 502;
constexpr uint32_t kWrongDeviceMessage = 2159;
constexpr uint32_t kNoExtensionCode = 503;
constexpr uint32_t kBadExtensionCode = 504;
constexpr uint32_t kCommErrorMessage = 2160;
constexpr uint32_t kCancelledCode = 510;
constexpr uint32_t kReloginFirst = 750;
constexpr uint32_t kReloginLast = 760;

// Message texts the notification handlers show.
constexpr uint32_t kBackupStopQuestion = 2354;
constexpr uint32_t kBackupCommMessage = 2355;
constexpr uint32_t kBackupWaitMessage = 2361;
constexpr uint32_t kRestoreStopQuestion = 2400;
constexpr uint32_t kRestoreCommMessage = 2401;
constexpr uint32_t kSendingMessage = 2404;
constexpr uint32_t kRestoreWaitMessage = 2411;
constexpr uint32_t kBackupTitle = 5170;
constexpr uint32_t kRestoreTitle = 5171;
constexpr uint32_t kOcrTitle = 2260;
constexpr uint32_t kOcrFileMessage = 2261;
constexpr uint32_t kConnectingMessage = 2211;
constexpr uint32_t kBoxListWaitMessage = 2212;
constexpr uint32_t kFileListWaitMessage = 2213;
constexpr uint32_t kRenamingMessage = 2214;
constexpr uint32_t kDeletingMessage = 2215;
constexpr uint32_t kCancelledMessage = 2216;

// GetBoxList skips longer names without recording them in the listing gaps.
constexpr int kBoxNameMax = 8;
// LeftOutReason spells this limit out as "30" in its text, so the two have to change together.
constexpr std::size_t kFileNameMax = 30;

// One guard for the whole process, not one per session. It is 1 while QueryStopJob has its
// question open, so a second call arriving meanwhile does not ask again; StartJob puts it back to
// 0.
std::atomic<int>& ConfirmationGuard() {
    static std::atomic<int> guard{0};
    return guard;
}

// Makes a file entry from a listed name; false (with the pending message
// set) when the name has no supported extension.
bool MakeBoxFileEntry(const FtpListEntry& listed, BoxFileEntry& out) {
    // The length is bounded by the array, so a name that fills it without a terminating zero is
    // not read past its end. The limit applies to the name as listed, before trimming, and a name
    // over it is refused without setting a message.
    const std::size_t length = strnlen(listed.name, sizeof(listed.name));
    if (length > kFileNameMax) {
        return false;
    }
    // Trimming serves the extension test alone; the entry keeps the name as listed. "scan.pdf "
    // with a trailing blank gives the extension "pdf" but a stored name of nine characters.
    const std::string trimmed = TrimWhiteSpace(std::string(listed.name, length));
    const auto dot = trimmed.rfind('.');
    if (dot == std::string::npos) {
        SetMessageId(kNoExtensionCode, kGeneralMessage, kStyleExclamation);
        return false;
    }
    const std::string extension = trimmed.substr(dot + 1);
    const int type = GetFileTypeCode(trimmed);
    if (type < 0) {
        SetMessageId(kNoExtensionCode, kGeneralMessage, kStyleExclamation);
        return false;
    }
    // The copy below takes exactly three characters, so an extension of another length must not
    // get there, even when GetFileTypeCode accepted the name.
    if (extension.size() != 3) {
        SetMessageId(kBadExtensionCode, kGeneralMessage, kStyleExclamation);
        return false;
    }
    // The refusals above leave out untouched. Clearing it here matters because memcpy brings no
    // terminating zero and an earlier, longer name would otherwise show behind the new one.
    out = BoxFileEntry{};
    std::memcpy(out.name, listed.name, length);
    std::memcpy(out.extension, extension.c_str(), 3);
    out.size = listed.size;
    out.type = type;
    out.time = listed.modified;
    return true;
}

} // namespace

// Scans the format once and never rescans what it inserted, so a file name containing "%s" or "%%"
// comes out literally. With the argument "a.pdf", "%s: 50%% %s" becomes "a.pdf: 50% %s": the
// second "%s" stays as text, as does a lone "%" at the end.
std::string FormatMessageWith(const std::string& format, const std::string& argument) {
    std::string out;
    bool used = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && !used) {
                out += argument;
                used = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

CFtpSession::CFtpSession() : m_cache(std::make_unique<CLocalCache>()) {}

// m_worker is declared before the client, the queue and the download list, so by default it would
// be destroyed after them. Stopping and resetting it here ends the job while the members it uses
// still exist. The job view is still called afterwards and so must outlive the session, or be set
// to null first.
CFtpSession::~CFtpSession() {
    if (m_worker && m_worker->IsRunning() == 1) {
        m_worker->Stop();
    }
    m_worker.reset();
    CloseJobWindows();
}

// A repeated call replaces the target but keeps the worker that is already there. The result is
// that of binding the queue.
int CFtpSession::Create(INotifyTarget* target) {
    if (target == nullptr) {
        SetMessageId(kNoWindowCode, kGeneralMessage, kStyleExclamation);
        return 0;
    }
    m_target = target;
    if (!m_worker) {
        m_worker = std::make_unique<CFtpWorker>();
    }
    return m_queue.Bind(&m_queueMutex, CNotifyQueue::kWaitForever);
}

// Copies the settings into the session's own cache object, so the caller keeps ownership of the
// one passed in.
int CFtpSession::SetCacheSettings(const CLocalCache* cache) {
    if (cache == nullptr) {
        return 0;
    }
    m_cache->CopyFrom(*cache);
    return 1;
}

// An unknown which returns 0 and changes nothing; otherwise the client's own result comes back.
int CFtpSession::SetTimeout(int which, int seconds) {
    switch (which) {
    case 0:
        return m_client.SetConnectTimeout(seconds);
    case 1:
        return m_client.SetCtrlTimeout(0, seconds);
    case 2:
        return m_client.SetCtrlTimeout(1, seconds);
    case 3:
        return m_client.SetDataTimeout(0, seconds);
    case 4:
        return m_client.SetDataTimeout(1, seconds);
    default:
        return 0;
    }
}

int CFtpSession::SetTrace(int on) {
    m_client.SetTrace(on);
    return 1;
}

int CFtpSession::SetPauseMs(int ms) {
    m_client.SetPauseMs(ms);
    return 1;
}

int CFtpSession::SetDeviceType(const std::string& name) {
    m_deviceType = name;
    return 1;
}

int CFtpSession::SetNotifyCallback(NotifyCallback callback) {
    m_callback = std::move(callback);
    return 1;
}

int CFtpSession::SetDownloadBody(DownloadBody body) {
    m_downloadBody = std::move(body);
    return 1;
}

// An empty password is valid: it gives true and an empty out without asking the library. On
// failure out is empty too, so the result has to be checked to tell the two apart.
bool CFtpSession::EncodePassword(const char* password, std::string& out) {
    out.clear();
    if (password == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(password);
    if (length == 0) {
        return true;
    }
    // Room for two output characters per input character and a terminating zero: 8 characters get
    // 17 bytes. The buffer is overwritten below whether or not the library succeeded.
    std::vector<char> buffer(2 * length + 1, '\0');
    const int ok = Cifra_EncryptPassWord(buffer.data(), static_cast<int>(buffer.size()), password);
    if (ok == 1) {
        out.assign(buffer.data());
    }
    std::fill(buffer.begin(), buffer.end(), '\0');
    return ok == 1;
}

// Both ends count: 750 and 760 are re-login codes, 749 and 761 are not.
bool CFtpSession::IsReloginCode(uint32_t code) {
    return code >= kReloginFirst && code <= kReloginLast;
}

// Makes the client's last error the pending message and notes a wanted re-login in m_relogin. The
// flag is only raised here; Login and CheckConnection lower it after a successful connection.
uint32_t CFtpSession::ReportClientError() {
    CopyMessage(m_client.LastError());
    const uint32_t code = m_client.LastError().Code();
    if (IsReloginCode(code)) {
        m_relogin = 1;
    }
    return code;
}

void CFtpSession::ReportWaitFailure(const CInteractiveWait& wait) {
    if (!wait.Cancelled()) {
        ReportClientError();
        return;
    }
    // The printer may still answer what was cut short: a new connection
    // keeps that late reply from answering the next command.
    m_client.Disconnect(0);
    m_cancelled = true;
    SetMessageId(kCancelledCode, kCancelledMessage, kStyleInformation);
}

// Clears m_cancelled although const (the member is mutable), so that LastCancelled speaks of the
// operation now starting and not of an earlier one. A missing log-in gives 0 without a message, a
// running job gives 0 with one.
int CFtpSession::CheckInteractive() const {
    m_cancelled = false;
    if (m_loggedIn != 1) {
        return 0;
    }
    if (IsJobRunning()) {
        SetMessageId(kJobRunningCode, kGeneralMessage, kStyleExclamation);
        return 0;
    }
    return 1;
}

int CFtpSession::Login(const PrinterEntry& printer, const BoxLogin& login) {
    std::string encoded;
    if (!EncodePassword(login.password, encoded)) {
        return 0;
    }
    std::string host;
    int port = kDefaultFtpPort;
    // The split may have changed host or port before it failed, so both are set again: the whole
    // address then serves as host name, with the default port.
    if (!SplitPrinterAddress(printer.address, host, port)) {
        host = printer.address;
        port = kDefaultFtpPort;
    }
    m_cancelled = false;
    // The wait has to exist before the client call, which it accompanies, and still be alive when
    // ReportWaitFailure asks it whether the person cancelled. The other commands follow the same
    // pattern.
    CInteractiveWait wait(
        m_client, m_view,
        FormatMessageWith(LoadText(kConnectingMessage),
                          std::string(printer.name, strnlen(printer.name, sizeof printer.name))));
    const int connected = m_client.Connect(host.c_str(), login.box, encoded.c_str(), port);
    // Connect was the last use of the encoded password; overwriting it before the result is tested
    // covers the failure path as well.
    std::fill(encoded.begin(), encoded.end(), '\0');
    if (connected != 1) {
        ReportWaitFailure(wait);
        return 0;
    }
    std::string name;
    std::string rest;
    if (m_client.GetSystemName(name, rest) != 1) {
        ReportWaitFailure(wait);
        return 0;
    }
    // With no device type set every printer is refused. Letter case does not matter in the
    // comparison.
    if (m_deviceType.empty() || strcasecmp(name.c_str(), m_deviceType.c_str()) != 0) {
        SetMessageId(kWrongDeviceCode, kWrongDeviceMessage, kStyleStop);
        return 0;
    }
    // The logged-in state is written only after connection, system name and device type have all
    // passed. The watch runs last so that it finds the new printer, box and names in place.
    m_loggedIn = 1;
    m_relogin = 0;
    m_printer = printer;
    m_systemName = std::move(name);
    m_systemDetail = std::move(rest);
    m_box = login.box;
    if (m_loginWatch) {
        m_loginWatch();
    }
    return 1;
}

// Can be called while logged out: the state is cleared again, but neither the client nor the watch
// is called, since nothing changed for them.
int CFtpSession::Logout() {
    const bool wasLoggedIn = m_loggedIn == 1;
    if (wasLoggedIn) {
        m_client.Disconnect(1);
    }
    m_loggedIn = 0;
    m_printer = PrinterEntry{};
    m_systemName.clear();
    m_systemDetail.clear();
    m_box.clear();
    if (wasLoggedIn && m_loginWatch) {
        m_loginWatch();
    }
    return 1;
}

int CFtpSession::CheckConnection() {
    if (CheckInteractive() != 1) {
        return 0;
    }
    CInteractiveWait wait(
        m_client, m_view,
        FormatMessageWith(
            LoadText(kConnectingMessage),
            std::string(m_printer.name, strnlen(m_printer.name, sizeof m_printer.name))));
    // A working connection costs one NOOP; only when that fails is a reconnect tried. The re-login
    // flag is lowered after the reconnect alone.
    if (m_client.Noop() == 1) {
        return 1;
    }
    if (m_client.Reconnect() != 1) {
        ReportWaitFailure(wait);
        return 0;
    }
    m_relogin = 0;
    return 1;
}

int CFtpSession::ListDirectory(int kind) {
    CInteractiveWait wait(
        m_client, m_view,
        LoadText(kind == kFtpListKindBox ? kBoxListWaitMessage : kFileListWaitMessage));
    // ASCII type is set first because the listing is text to be read line by line.
    if (m_client.SetType(kFtpTypeAscii) != 1 || m_client.List(nullptr, kind) != 1) {
        ReportWaitFailure(wait);
        return 0;
    }
    // Reached only on success, so a failed listing leaves the gaps of the previous one readable.
    // leftOut starts empty here and GetFileList fills it afterwards.
    m_listingGaps.unreadable = m_client.ListUnreadableCount();
    m_listingGaps.problems = m_client.ListUnreadable();
    m_listingGaps.incomplete = m_client.ListIncomplete();
    m_listingGaps.leftOut.clear();
    return 1;
}

// count is zeroed before any check, while names keeps its old content when CheckInteractive
// refuses. Empty and overlong names are not counted: "12", "" and "123456789" give a count of 1.
int CFtpSession::GetBoxList(int& count, std::vector<std::string>& names) {
    count = 0;
    if (CheckInteractive() != 1) {
        return 0;
    }
    names.clear();
    if (ListDirectory(kFtpListKindBox) != 1) {
        return 0;
    }
    const int listed = m_client.ListCount();
    if (listed == 0) {
        return 1;
    }
    for (int i = 0; i < listed; ++i) {
        std::string name;
        m_client.ListGetName(name);
        // Advances before the name is judged, so that a skipped name does not come up again in the
        // next round.
        m_client.ListNext();
        if (name.empty() || name.size() > kBoxNameMax) {
            continue;
        }
        try {
            names.push_back(name);
        } catch (const std::bad_alloc&) {
            m_client.ListClear();
            return 0;
        }
        ++count;
    }
    m_client.ListClear();
    return 1;
}

// Works from the length alone, which holds because MakeBoxFileEntry tests the length first: 31
// characters give the first phrase, and a name of 30 or fewer can only have failed on its
// extension.
const char* CFtpSession::LeftOutReason(const std::string& name) {
    return name.size() > kFileNameMax ? "its name is longer than 30 characters"
                                      : "it is not a JPEG, TIFF or PDF document";
}

int CFtpSession::GetFileList(int& count, std::vector<BoxFileEntry>& entries) {
    count = 0;
    entries.clear();
    entries.shrink_to_fit();
    if (CheckInteractive() != 1) {
        return 0;
    }
    if (ListDirectory(kFtpListKindFile) != 1) {
        return 0;
    }
    const int listed = m_client.ListCount();
    for (int i = 0; i < listed; ++i) {
        FtpListEntry entry;
        m_client.ListGetEntry(entry);
        m_client.ListNext();
        BoxFileEntry file;
        // Covers the strings built inside MakeBoxFileEntry and the leftOut list as well as the
        // entries. When memory runs out, the client's listing is released and the entries gathered
        // so far stay with the caller.
        try {
            if (!MakeBoxFileEntry(entry, file)) {
                m_listingGaps.leftOut.emplace_back(entry.name,
                                                   strnlen(entry.name, sizeof(entry.name)));
                continue;
            }
            entries.push_back(file);
        } catch (const std::bad_alloc&) {
            m_client.ListClear();
            return 0;
        }
        ++count;
    }
    m_client.ListClear();
    return 1;
}

int CFtpSession::RenameFile(const char* newName, const char* oldName) {
    if (CheckInteractive() != 1) {
        return 0;
    }
    // A std::string cannot be made from a null pointer, so the wait text falls back to an empty
    // name; the client still receives the pointer as it was given.
    CInteractiveWait wait(
        m_client, m_view,
        FormatMessageWith(LoadText(kRenamingMessage), oldName != nullptr ? oldName : ""));
    if (m_client.Rename(newName, oldName) != 1) {
        ReportWaitFailure(wait);
        return 0;
    }
    return 1;
}

int CFtpSession::DeleteFile(const char* name) {
    if (CheckInteractive() != 1) {
        return 0;
    }
    CInteractiveWait wait(
        m_client, m_view,
        FormatMessageWith(LoadText(kDeletingMessage), name != nullptr ? name : ""));
    if (m_client.Delete(name) != 1) {
        ReportWaitFailure(wait);
        return 0;
    }
    return 1;
}

int CFtpSession::DownloadToCache(const BoxFileEntry& entry, int& cancelled) {
    cancelled = 0;
    if (CheckInteractive() != 1) {
        return 0;
    }
    // A name the cache cannot write says so rather than failing vaguely.
    if (m_cache->CanName(entry.name) != 1) {
        SetMessageId(CLocalCache::kUnusableNameCode, CLocalCache::kUnusableNameMessage,
                     kStyleExclamation);
        return 0;
    }
    // A cached copy ends the call with 1 before anything is asked of the printer.
    if (m_cache->IsCached(entry, 0) == 1) {
        return 1;
    }
    std::string path;
    if (m_cache->GetCachedPath(path, entry.name, 1) != 1) {
        SetMessageId(CDownloadOperation::kLocalCreateCode, kGeneralMessage, kStyleExclamation);
        return 0;
    }
    return DownloadToFile(entry, path, cancelled, false);
}

// A cancel also returns 1, so the caller must look at cancelled before relying on the file. For
// kClientError the client's error becomes the pending message; kFailed adds none here.
int CFtpSession::DownloadToFile(const BoxFileEntry& entry, const std::string& path, int& cancelled,
                                bool durable, SizeOutcome* outcome) {
    cancelled = 0;
    if (outcome != nullptr) {
        *outcome = SizeOutcome();
    }
    if (CheckInteractive() != 1) {
        return 0;
    }
    CDownloadOperation download(m_client, m_view, entry, durable, outcome);
    switch (download.Run(path)) {
    case CDownloadOperation::Ending::kDone:
        return 1;
    case CDownloadOperation::Ending::kCancelled:
        cancelled = 1;
        return 1;
    case CDownloadOperation::Ending::kClientError:
        ReportClientError();
        return 0;
    case CDownloadOperation::Ending::kFailed:
        return 0;
    }
    return 0;
}

// A failure does not copy the client's error into the pending message, unlike DownloadToFile; the
// caller reads the reason from fetch.
int CFtpSession::FetchFile(const BoxFileEntry& entry, const std::string& path, CFileFetch& fetch) {
    if (CheckInteractive() != 1) {
        return -1;
    }
    return fetch.Run(m_client, entry.name, entry.size, entry.time, path) ? 1 : 0;
}

int CFtpSession::StartDownloadJob(const std::vector<DownloadRequest>& requests) {
    if (m_loggedIn != 1 || !m_worker) {
        return 0;
    }
    if (IsJobRunning()) {
        // Another kind of job keeps the worker until it ends by itself;
        // waiting for it here would stop the user interface.
        if (m_worker->GetJobKind() != kJobDownload) {
            return 0;
        }
        if (m_downloads.Replace(requests) == 1) {
            return 1;
        }
        // The job has taken its last request and is ending: the new list
        // gets a job of its own.
        m_worker->Wait(-1);
    }
    // Must precede StartJob: JobSerial still names the previous job here, whose remaining records
    // are to go, and names the new one afterwards.
    m_queue.ClearJob(m_worker->JobSerial());
    m_downloads.Open(requests);
    // The job gets its own copy, so a later SetDownloadBody does not change the function the
    // worker is running. The job also holds this, which is why the destructor stops the worker
    // first.
    const DownloadBody body = m_downloadBody;
    const int started = m_worker->StartJob(
        kJobDownload, m_target, &m_client, &m_queue, [this, body](IJobHost& host) {
            const int result = body ? body(host, m_downloads) : 0;
            // Closed on the worker as soon as the body returns, before the job itself ends; a list
            // handed in from then on needs a new job.
            m_downloads.Close();
            return result;
        });
    if (started != 1) {
        m_downloads.Clear();
    }
    return started;
}

int CFtpSession::StartJob(int kind, CFtpWorker::JobBody body, FinishStep finish) {
    CBusyScope busy(kind == kJobBackup ? m_view : nullptr);
    if (m_worker) {
        m_queue.ClearJob(m_worker->JobSerial());
    }
    m_downloads.Clear();
    ConfirmationGuard() = 0;
    if (CheckInteractive() != 1 || !m_worker) {
        return 0;
    }
    if (m_worker->StartJob(kind, m_target, &m_client, &m_queue, std::move(body)) != 1) {
        return 0;
    }
    // Stored only after a successful start, so a refused one does not replace the step of an
    // earlier job. The serial lets HandleFinished run the step for this job's end and not for
    // another's.
    m_finishStep = std::move(finish);
    m_finishSerial = m_worker->JobSerial();
    return 1;
}

int CFtpSession::IsJobRunning() const {
    return m_worker && m_worker->IsRunning() == 1 ? 1 : 0;
}

int CFtpSession::StopJob() {
    if (m_worker && m_loggedIn == 1 && IsJobRunning()) {
        m_worker->Stop();
    }
    return 1;
}

// 1 means nothing stands in the way: no backup or restore is running, or the person agreed and the
// job was told to stop. 0 means the job goes on. With force 1 a running backup or restore gives 0
// at once, without a question.
int CFtpSession::QueryStopJob(int force) {
    const int kind = m_worker ? m_worker->GetJobKind() : kJobNone;
    if ((kind != kJobBackup && kind != kJobRestore) || !IsJobRunning()) {
        return 1;
    }
    if (force == 1 || ConfirmationGuard() != 0) {
        return 0;
    }
    ConfirmationGuard() = 1;
    const uint32_t question = kind == kJobBackup ? kBackupStopQuestion : kRestoreStopQuestion;
    bool yes = false;
    if (m_view != nullptr && m_view->HasProgress()) {
        yes = m_view->AskStop(LoadText(question));
        if (yes) {
            // Marked before Stop, so that chunk records handled while it waits already find the
            // window cancelled.
            m_view->MarkCancelled();
            CBusyScope busy(m_view);
            m_worker->Stop();
        }
    } else {
        yes = AskText(question, kStyleYesNoSecondDefault) == kButtonYes;
        if (yes) {
            m_worker->StopUnbounded();
        }
    }
    ConfirmationGuard() = 0;
    return yes ? 1 : 0;
}

int CFtpSession::GetRecord(int kind, int id, NotifyRecord& out, int remove) {
    return m_queue.Get(kind, id, out, remove);
}

int CFtpSession::GetRecord(int id, NotifyRecord& out, int remove) {
    return m_queue.Get(id, out, remove);
}

int CFtpSession::RemoveRecord(int id) {
    return m_queue.Remove(id);
}

void CFtpSession::CloseJobWindows() {
    if (m_view != nullptr) {
        m_view->CloseProgress();
        m_view->CloseWaitMessage();
    }
}

// The record must still be in the queue under this kind and id, for the callback to fetch. Without
// a callback, or when it does not return 1, the record is removed here so that it does not pile
// up.
void CFtpSession::PassToCallback(int kind, int id) {
    if (!m_callback || m_callback(kind, id, 0) != 1) {
        m_queue.Remove(kind, id);
    }
}

void CFtpSession::HandleProgressOpen(const NotifyRecord& record, int mode, uint32_t titleId) {
    if (m_view != nullptr) {
        m_view->OpenProgress(mode, LoadText(titleId), record.numbersA[0]);
    }
}

void CFtpSession::HandleFileStart(const NotifyRecord& record, uint32_t formatId) {
    if (!IsJobRunning() || m_view == nullptr) {
        return;
    }
    const std::string text = FormatMessageWith(LoadText(formatId), record.firstName);
    // The bracketed part is joined on after formatting, so a percent sign in secondName is not
    // interpreted. With secondName "A", firstName "x.pdf" and the format "Get %s" the line reads
    // "[A] Get x.pdf".
    m_view->SetFileText("[" + std::string(record.secondName) + "] " + text);
    m_view->SetFileSize(record.numbersA[2]);
}

void CFtpSession::HandleFinished(int id) {
    NotifyRecord record;
    // Only peeked at: PassToCallback needs the record in the queue at the end.
    if (m_queue.Get(kNotifyFinished, id, record, 0) != 1) {
        return;
    }
    CloseJobWindows();
    if (m_finishStep && record.jobSerial == m_finishSerial) {
        // The step moves to a local and the member is emptied before the call, so a step that
        // starts another job can install a new finish step without having it wiped on return.
        const FinishStep step = std::move(m_finishStep);
        m_finishStep = nullptr;
        step(record, *m_worker, m_view);
    }
    PassToCallback(kNotifyFinished, id);
}

// Errors of backup and restore are shown here and their records used up; those of other jobs stay
// in the queue for the callback.
void CFtpSession::HandleJobError(int id) {
    NotifyRecord record;
    if (m_queue.Get(kNotifyError, id, record, 0) != 1) {
        return;
    }
    if (record.jobKind != kJobBackup && record.jobKind != kJobRestore) {
        PassToCallback(kNotifyError, id);
        return;
    }
    CloseJobWindows();
    // Taken once peeked above: it is there.
    (void)m_queue.Get(kNotifyError, id, record, 1);
    std::string text = record.text;
    // The record is matched by its text, so this works only while the job and this handler load
    // message 2160 in the same wording. A match is replaced by the sentence for backup or restore;
    // the code and style stay.
    if (text == LoadText(kCommErrorMessage)) {
        text = LoadText(record.jobKind == kJobBackup ? kBackupCommMessage : kRestoreCommMessage);
    }
    SetMessage(static_cast<uint32_t>(record.code), text.c_str(),
               static_cast<uint32_t>(record.style));
    ShowMessage();
    CNotifyQueue::FreeRecord(record);
}

void CFtpSession::HandleOcrNotify(int kind, int id) {
    NotifyRecord record;
    // Taken out of the queue at once, so the FreeRecord at the end has to be reached from every
    // branch below.
    if (m_queue.Get(kind, id, record, 1) != 1) {
        return;
    }
    if (kind == kNotifyOcrStart) {
        HandleProgressOpen(record, kJobOcr, kOcrTitle);
    } else if (IsJobRunning() == 1 && m_view != nullptr && m_view->HasProgress()) {
        if (kind == kNotifyOcrFile) {
            m_view->SetFileText(FormatMessageWith(LoadText(kOcrFileMessage), record.text));
            // Zero until the first page record brings the real size.
            m_view->SetFileSize(0);
        } else if (kind == kNotifyOcrPage) {
            m_view->SetFileSize(record.numbersA[2]);
            m_view->SetFilePosition(record.numbersA[3]);
        } else {
            m_view->FileDone(record.numbersA[1]);
        }
    }
    CNotifyQueue::FreeRecord(record);
}

// Sorts by kind in three stages: download, finish and error records go to handlers that manage the
// queue themselves, then the OCR range, then backup, restore and wait records, which are taken and
// freed here. The range tests rely on the notification numbers being consecutive within their
// groups, so a new kind must be placed accordingly.
void CFtpSession::HandleNotify(int kind, int id) {
    NotifyRecord record;
    switch (kind) {
    case kNotifyDownloadFile:
    case kNotifyDownloadSkip:
        PassToCallback(kind, id);
        return;
    case kNotifyFinished:
        HandleFinished(id);
        return;
    case kNotifyError:
        HandleJobError(id);
        return;
    default:
        break;
    }
    if (kind >= kNotifyOcrStart && kind <= kNotifyOcrFileDone) {
        HandleOcrNotify(kind, id);
        return;
    }
    if (kind < kNotifyBackupStart || kind > kNotifyWaitClose) {
        return; // not ours: the record stays in the queue
    }
    if (m_queue.Get(kind, id, record, 1) != 1) {
        return;
    }
    const bool running = IsJobRunning() == 1;
    switch (kind) {
    case kNotifyBackupStart:
        HandleProgressOpen(record, kJobBackup, kBackupTitle);
        break;
    case kNotifyRestoreStart:
        HandleProgressOpen(record, kJobRestore, kRestoreTitle);
        break;
    case kNotifyBackupFile:
        HandleFileStart(record, CDownloadOperation::kReceivingMessage);
        break;
    case kNotifyRestoreFile:
        HandleFileStart(record, kSendingMessage);
        break;
    case kNotifyBackupFileDone:
    case kNotifyRestoreFileDone:
        if (running && m_view != nullptr && m_view->HasProgress()) {
            m_view->FileDone(record.numbersA[1]);
        }
        break;
    case kNotifyBackupChunk:
    case kNotifyRestoreChunk:
        if (running && m_view != nullptr && m_view->HasProgress()) {
            m_view->SetFilePosition(record.numbersA[3]);
            // A cancel made in the progress window is noticed when a chunk record arrives, not at
            // the moment of the click.
            if (m_view->IsCancelled()) {
                if (m_worker->IsWorkerThread()) {
                    // Handled inside the worker's own send: it cannot wait
                    // for itself, and it polls the flag after this block.
                    JobCancelFlag() = 1;
                } else {
                    CBusyScope busy(m_view);
                    m_worker->Stop();
                }
            }
        }
        break;
    case kNotifyWaitOpen:
        if (m_view != nullptr) {
            // An older wait window is closed first so that two never stand open together. Every
            // job kind but backup gets the restore text.
            m_view->CloseWaitMessage();
            m_view->ShowWaitMessage(
                LoadText(record.jobKind == kJobBackup ? kBackupWaitMessage : kRestoreWaitMessage));
        }
        break;
    case kNotifyWaitClose:
        if (m_view != nullptr) {
            m_view->CloseWaitMessage();
        }
        break;
    default:
        break;
    }
    CNotifyQueue::FreeRecord(record);
}
