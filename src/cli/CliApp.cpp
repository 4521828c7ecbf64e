/*
 * Turns command-line arguments into a configured session, a printer entry and a log-in record.
 * Init has to succeed before a command uses the session. LoginBox builds on MakeLogin, which
 * chains MakePrinter and ReadBoxPassword, and ListBox builds on LoginBox; ReadJobInputs gathers
 * what a backup or restore needs. The step that fails reports the reason itself, so callers just
 * pass the failure on.
 */
#include "cli/CliApp.h"

#include <cstring>

#include "app/SessionSetup.h"
#include "backup/JobLaunch.h"
#include "cli/CliOutput.h"
#include "config/PrinterEntry.h"
#include "config/SettingsPaths.h"
#include "util/BoxLogin.h"
#include "util/MessageReport.h"
#include "util/Paths.h"
#include "util/SecretWipe.h"
#include "util/WipedLogin.h"

namespace {

constexpr const char* kPublicBox = "PUBLIC";
constexpr std::size_t kBoxPasswordMax = 127;
constexpr uint32_t kEmptyPasswordCode = 271;
constexpr uint32_t kEmptyPasswordMessage = 2080;

} // namespace

// The function-local static exists from the first call, so the constructor can already hand its
// address to the view and the job runner, which share this one flag.
std::atomic<int>& CCliApp::Interrupted() {
    static std::atomic<int> flag{0};
    return flag;
}

// m_jobs is given m_session, m_pump and m_view, so those members must stay declared before it. The
// presenter is registered by address and must not outlive this object.
CCliApp::CCliApp(const CliOptions& options)
    : m_options(options), m_view(options.quiet, &Interrupted()),
      m_jobs(m_session, m_pump, m_view, &Interrupted()) {
    m_passwords.SetFile(options.passwordFile);
    SetMessagePresenter(&m_presenter);
}

// Logout comes first so that a message it raises still finds the presenter; the pointer is cleared
// before m_presenter is destroyed.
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
    m_jobs.Attach();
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
    // Set only once the entry is accepted, so a refused address leaves the presenter's earlier
    // host in place.
    m_presenter.SetHost(host);
    return true;
}

bool CCliApp::ReadPassword(const std::string& prompt, std::string& out) {
    std::string error;
    if (!m_passwords.Get(prompt, out, error)) {
        Complain(error);
        // Nothing clears this again, so LoginFailureCode answers kExitUsage from here on. A
        // password refused below for being empty does not set it and ends as kExitFailure.
        m_passwordMissing = true;
        return false;
    }
    return true;
}

bool CCliApp::ReadBoxPassword(const std::string& box, std::string& out) {
    // The match is exact: PUBLIC takes the stored password and skips the prompt, the cut and the
    // empty check below.
    if (box == kPublicBox) {
        out = m_settings.GetPublicPassword();
        return true;
    }
    if (!ReadPassword("Password for box " + box + ": ", out)) {
        return false;
    }
    // Counted in bytes and cut without a message: a 130-byte password goes on as its first 127.
    if (out.size() > kBoxPasswordMax) {
        out.resize(kBoxPasswordMax);
    }
    if (out.empty()) {
        ReportMessageId(kEmptyPasswordCode, kEmptyPasswordMessage, kStyleInformation);
        return false;
    }
    return true;
}

bool CCliApp::MakeLogin(const std::string& address, const std::string& box, PrinterEntry& printer,
                        CWipedLogin& login) {
    if (!MakePrinter(address, kInteractivePrinterName, printer)) {
        return false;
    }
    // The password read lives only until it is in the log-in record.
    std::string password;
    bool made = false;
    if (ReadBoxPassword(box, password)) {
        made = MakeBoxLogin(login.Get(), box.c_str(), password.c_str());
        if (!made) {
            ShowMessage();
        }
    }
    // Reached on success and failure alike, because a failed step only leaves made false instead
    // of returning early.
    WipeSecret(password);
    return made;
}

bool CCliApp::LoginBox(const std::string& address, const std::string& box) {
    PrinterEntry printer;
    CWipedLogin login;
    if (!MakeLogin(address, box, printer, login)) {
        return false;
    }
    if (m_session.Login(printer, login.Get()) != 1) {
        ShowMessage();
        return false;
    }
    return true;
}

int CCliApp::ListBox(const std::string& address, const std::string& box,
                     std::vector<BoxFileEntry>& entries) {
    if (!LoginBox(address, box)) {
        return LoginFailureCode();
    }
    int count = 0;
    if (m_session.GetFileList(count, entries) != 1) {
        ShowMessage();
        // A failed listing leaves the box; after a good one the session stays logged in for the
        // caller, until the destructor logs out at the latest.
        m_session.Logout();
        return kExitFailure;
    }
    return kExitOk;
}

bool CCliApp::ReadAdminLogin(CWipedLogin& admin) {
    std::string password;
    const bool read = ReadPassword("ADMIN password: ", password);
    // The password read lives only until it is in the log-in record.
    if (read) {
        std::strncpy(admin.Get().box, kAdminUser, kMaxBoxLoginName);
        std::strncpy(admin.Get().password, password.c_str(), kMaxBoxLoginPassword);
    }
    WipeSecret(password);
    return read;
}

bool CCliApp::ReadJobInputs(const std::string& address, const std::string& printerName,
                            const std::string& folderArgument, PrinterEntry& printer,
                            std::string& folder, CWipedLogin& admin) {
    // Address and folder are checked before the password is asked for, so a mistyped argument
    // fails without a prompt.
    if (!MakePrinter(address, printerName, printer)) {
        return false;
    }
    if (!MakeAbsoluteFolder(folderArgument, folder)) {
        Complain("not a usable folder: " + folderArgument);
        return false;
    }
    return ReadAdminLogin(admin);
}
