/*
 * Runs backup and restore jobs of an FTP session against a simulated printer and hands tests the
 * finish code, the set folder and the log lines. A job is launched on the session, whose worker
 * thread sends notifications through the pump; RunToEnd drains them on the test's thread and
 * passes them to the session until the finish callback from SetUp sets m_finished. That flag and
 * m_finishCode are shared by all the runs of a test, so each launch clears the flag first. The
 * session keeps pointers to the pump and the view, which therefore have to outlive it.
 */
#include "SessionFixture.h"

#include <algorithm>
#include <fstream>
#include <thread>

#include "StartMfp.h"
#include "backup/JobLaunch.h"
#include "util/BoxLogin.h"
#include "util/FileSystem.h"
#include "util/Paths.h"
#include "util/ResourceLibrary.h"

namespace {

// Built on the first call and kept until the process ends, so the pointer given to
// SetActiveResourceLibrary stays valid from one test suite to the next and the library is loaded
// once.
CResourceLibrary& Texts() {
    static CResourceLibrary library;
    return library;
}

} // namespace

void SessionTest::SetUpTestSuite() {
    SetProgramFolderOverride(ARK_PROGRAM_DIR);
    if (!Texts().IsLoaded()) {
        ASSERT_TRUE(Texts().Load(std::string(ARK_PROGRAM_DIR) + "/libarkres.so"));
    }
    SetActiveResourceLibrary(&Texts());
}

void SessionTest::SetUp() {
    JobCancelFlag() = 0;
    m_session = std::make_unique<CFtpSession>();
    ASSERT_EQ(m_session->Create(&m_pump), 1);
    m_session->SetJobView(&m_view);
    const int timeouts[5] = {3, 3, 3, 3, 3};
    for (int which = 0; which < 5; ++which) {
        m_session->SetTimeout(which, timeouts[which]);
    }
    m_session->SetTrace(0);
    m_session->SetPauseMs(0);
    m_session->SetDeviceType("ARKMFP-C1000");
    // Other kinds return 0 and are left alone. m_finished is set even if no record can be fetched,
    // because RunToEnd would otherwise wait out its whole limit.
    m_session->SetNotifyCallback([this](int kind, int id, int) {
        if (kind != kNotifyFinished) {
            return 0;
        }
        NotifyRecord record;
        if (m_session->GetRecord(kNotifyFinished, id, record, 1) == 1) {
            m_finishCode = record.code;
            m_finishWarnings = (record.present & kHasNumbersB) != 0 ? record.numbersB[0] : 0;
        }
        m_finished = true;
        return 1;
    });
    m_backupLog = m_work.Path() + "/Backup.log";
    m_restoreLog = m_work.Path() + "/Restore.log";
}

void SessionTest::TearDown() {
    // Drops a free-space source that a test installed, since it may be an object local to that
    // test.
    SetFreeSpaceSource(nullptr);
    m_session.reset();
}

bool SessionTest::StartPrinter(const CTempDir& root, const std::string& scenario,
                               CMfpServer* server) {
    return StartMfp(root, server != nullptr ? *server : m_server, scenario);
}

PrinterEntry SessionTest::Printer(const CMfpServer& server, const char* name) const {
    PrinterEntry entry;
    EXPECT_TRUE(MakeEntry(entry, name, server.Address().c_str()));
    return entry;
}

int SessionTest::LoginAdmin(const CMfpServer& server, const char* password) {
    return LoginBox(server, kAdminUser, password);
}

int SessionTest::LoginBox(const CMfpServer& server, const char* box, const char* password) {
    BoxLogin login;
    EXPECT_TRUE(MakeBoxLogin(login, box, password));
    return m_session->Login(Printer(server), login);
}

// The caller clears m_finished before the launch; if it were still set from an earlier job, the
// loop would be skipped. The deadline is checked between drains of 50 ms, so the limit is
// approximate.
int SessionTest::RunToEnd(int limitSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
    while (!m_finished && std::chrono::steady_clock::now() < deadline) {
        m_pump.Drain(
            [this](int kind, int id) {
                m_kinds.push_back(kind);
                m_session->HandleNotify(kind, id);
            },
            50);
    }
    if (!m_finished) {
        return -1;
    }
    // The thread ends right after its last notification.
    m_session->Worker().Wait(-1);
    return m_finishCode;
}

// Log first, then set, launch, run and end. code stays -1 if the job never started or timed out; a
// nonzero finish code also gives "", so a folder returned means code 0.
std::string SessionTest::Backup(const CMfpServer& server, int& code) {
    m_finished = false;
    code = -1;
    const std::string base = m_work.Path() + "/sets";
    EXPECT_TRUE(CreateFolderPath(base));
    CBackupSet set;
    PrepareJobSession(*m_session);
    EXPECT_EQ(set.OpenLog(1, m_backupLog), 1);
    const PrinterEntry printer = Printer(server);
    if (set.Create(base, &printer) != 1) {
        ADD_FAILURE() << "set not created";
        return "";
    }
    std::string folder;
    set.GetSetFolder(folder);
    if (LaunchBackup(*m_session, m_settings, set, printer, "admin") != 1) {
        return "";
    }
    code = RunToEnd();
    std::string logPath;
    // The job's code is the result.
    (void)EndBackup(*m_session, m_settings, set, code, logPath);
    return code == 0 ? folder : "";
}

int SessionTest::LaunchBackupForTest(CBackupSet& set, const PrinterEntry& printer) {
    m_finished = false;
    return LaunchBackup(*m_session, m_settings, set, printer, "admin");
}

// The result is -1 when the set does not open, the launch fails or the job times out; otherwise it
// is the job's own code.
int SessionTest::Restore(const CMfpServer& server, const std::string& setFolder) {
    m_finished = false;
    CRestoreSet set;
    PrepareJobSession(*m_session);
    EXPECT_EQ(set.OpenLog(1, m_restoreLog), 1);
    const PrinterEntry printer = Printer(server);
    if (set.Open(setFolder, &printer) != 1) {
        ADD_FAILURE() << "set not opened: " << setFolder;
        return -1;
    }
    if (LaunchRestore(*m_session, m_settings, set, printer, "admin") != 1) {
        return -1;
    }
    const int code = RunToEnd();
    std::string logPath;
    // The job's code is the result.
    (void)EndRestore(*m_session, set, code, logPath);
    return code;
}

// Drops a trailing CR, then leaves out empty lines and those starting with '#'.
std::vector<std::string> SessionTest::LogLines(const std::string& path) const {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line[0] != '#') {
            lines.push_back(line);
        }
    }
    return lines;
}

// Compares line ends only, so whatever stands before the code is ignored: code 7 with "Done" looks
// for a line ending in "[007]  Done".
bool SessionTest::HasLine(const std::vector<std::string>& lines, int code,
                          const std::string& text) {
    char tail[16];
    std::snprintf(tail, sizeof(tail), "[%03d]  ", code);
    const std::string wanted = std::string(tail) + text;
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.size() >= wanted.size() &&
               line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0;
    });
}

std::vector<std::pair<std::string, std::string>> PrinterTree(const CTempDir& root) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& box : FolderNames(root.Path())) {
        // A box gets an entry of its own, so that an empty box still shows when two trees are
        // compared.
        out.emplace_back(box + "/", "");
        for (const std::string& file : FolderNames(root.Path() + "/" + box)) {
            out.emplace_back(box + "/" + file, root.ReadFile(box + "/" + file));
        }
    }
    return out;
}
