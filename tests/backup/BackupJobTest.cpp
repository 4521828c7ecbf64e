// Backup and restore jobs end to end against the printer simulator.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "Corpus.h"
#include "SessionFixture.h"
#include "backup/BackupJob.h"
#include "backup/JobLaunch.h"
#include "backup/RestoreJob.h"
#include "backup/SetInspector.h"
#include "session/JobHost.h"
#include "util/FileSystem.h"
#include "util/MessageReport.h"
#include "util/Names.h"

namespace {

// Turns a box name into the folder name the set uses for that box, so a test reaches the box's
// files as set + "/" + Hex("BOX").
std::string Hex(const std::string& box) {
    return HexEncodeName(box);
}

// Index of the first transcript line equal to text at or after from; -1.
int Find(const std::vector<std::string>& lines, const std::string& text, int from = 0) {
    // A negative start is raised to 0, so the -1 of an earlier failed search can be passed on as
    // from and the whole transcript is searched. A start beyond the end runs no pass of the loop
    // and gives -1.
    for (int i = std::max(from, 0); i < static_cast<int>(lines.size()); ++i) {
        if (lines[static_cast<std::size_t>(i)] == text) {
            return i;
        }
    }
    return -1;
}

// Counts whole lines only: "MKBOX A" does not match "MKBOX AB", and a command with a different
// argument is not counted. Text with no equal line gives 0.
int Count(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

} // namespace

// Makes the full round trip: the corpus is backed up from one simulator, restored into a second
// one with an empty root, and the two directory trees are compared. The corpus holds one name that
// is too long, so both jobs end with code 0 and yet log a warning.
TEST_F(SessionTest, CorpusBackupThenRestoreIntoEmptyPrinterGivesIdenticalBoxes) {
    std::string error;
    ASSERT_EQ(WriteStandardCorpus(m_printerRoot.Path(), error), 1) << error;
    ASSERT_TRUE(StartPrinter(m_printerRoot));
    // Code 0 means success, so the variable starts at -1, the value these tests read as a job that
    // did not end. A job that gives no result therefore can't pass for a good one.
    int code = -1;
    const std::string set = Backup(m_server, code);
    ASSERT_EQ(code, 0);
    ASSERT_FALSE(set.empty());
    const auto backupLog = LogLines(m_backupLog);
    EXPECT_TRUE(HasLine(backupLog, 1, "Starting backup process."));
    // The corpus's 31-character name is left out, and that is a warning.
    EXPECT_EQ(std::count_if(backupLog.begin(), backupLog.end(),
                            [](const std::string& l) {
                                return l.find("[011]  Unable to back up file [") !=
                                           std::string::npos &&
                                       l.find("]: its name is longer than 30 characters.") !=
                                           std::string::npos;
                            }),
              1);
    EXPECT_TRUE(HasLine(backupLog, 2,
                        "Backup processing completed with warnings: 1 files differ from the "
                        "server file list or were left out."));
    // Log lines open with a running number of six digits, and the first line of a fresh log has
    // number 1.
    EXPECT_EQ(backupLog.front().substr(0, 8), "000001, ");
    EXPECT_TRUE(IsFile(set + "/Backup.inf"));
    EXPECT_NE(std::find(m_kinds.begin(), m_kinds.end(), kNotifyBackupStart), m_kinds.end());
    EXPECT_NE(std::find(m_kinds.begin(), m_kinds.end(), kNotifyBackupDone), m_kinds.end());

    // The second printer gets its own root and its own server object, so its transcript holds the
    // commands of the restore alone and the first printer's tree stays untouched for the
    // comparison below.
    CTempDir emptyRoot;
    CMfpServer second;
    ASSERT_TRUE(StartPrinter(emptyRoot, "", &second));
    EXPECT_EQ(Restore(second, set), 0);
    const auto restoreLog = LogLines(m_restoreLog);
    EXPECT_TRUE(HasLine(restoreLog, 3, "Starting restore process."));
    // The name the backup left out is named again; the restore ends with
    // the set's warning.
    EXPECT_EQ(std::count_if(restoreLog.begin(), restoreLog.end(),
                            [](const std::string& line) {
                                return line.find("[011]  File [") != std::string::npos &&
                                       line.find("was left out of the backup set: "
                                                 "name-too-long.") != std::string::npos;
                            }),
              1);
    EXPECT_TRUE(HasLine(restoreLog, 4,
                        "Restore processing completed with warnings: 1 files were left out of the "
                        "backup set or differ from the server file list, or the set is "
                        "incomplete."));
    EXPECT_EQ(m_finishWarnings, 1);

    // Boxes and file bytes agree; zero-byte files and names over 30
    // characters are never copied.
    auto original = PrinterTree(m_printerRoot);
    // The expected tree is the original one without what a backup leaves out. What stays must
    // match the restored tree exactly, so an extra box or file on the second printer fails the
    // test as surely as a missing one.
    original.erase(std::remove_if(original.begin(), original.end(),
                                  [](const auto& item) {
                                      const std::string& path = item.first;
                                      // A path ending in a slash is a box. It is kept before the
                                      // tests below, since an entry without content would
                                      // otherwise count as a zero-byte file and empty boxes would
                                      // drop out of the expectation.
                                      if (path.back() == '/') {
                                          return false;
                                      }
                                      // The name is what follows the first slash: "BOX/a.jpg"
                                      // gives "a.jpg". The limit of 30 characters applies to the
                                      // file name alone, not to the path with its box.
                                      const std::string name = path.substr(path.find('/') + 1);
                                      return item.second.empty() || name.size() > 30;
                                  }),
                   original.end());
    const auto restored = PrinterTree(emptyRoot);
    EXPECT_EQ(restored, original);
    // One login serves the whole restore, however many boxes and files it sends.
    EXPECT_EQ(Count(second.Transcript(), "USER ADMIN"), 1);
}

// A printer without boxes is no error: the job ends with code 0 and leaves a set that holds just
// its descriptor. The whole list of names is compared, so a stray folder would fail the test.
TEST_F(SessionTest, PrinterWithoutBoxesGivesSetWithOnlyDescriptor) {
    ASSERT_TRUE(StartPrinter(m_printerRoot));
    int code = -1;
    const std::string set = Backup(m_server, code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(FolderNames(set), std::vector<std::string>{"Backup.inf"});
    const auto log = LogLines(m_backupLog);
    EXPECT_TRUE(HasLine(log, 5, "User-Box does not exist."));
    EXPECT_TRUE(HasLine(log, 5, "Backing up 0 files."));
    EXPECT_TRUE(HasLine(log, 5, "Total size of files to be backed up is 0.00[MB]."));
}

// A backup goes through the boxes twice, first to count and then to copy. The transcript is read
// in order to tell the two visits to the empty box apart: the counting visit sends no CDUP, the
// copying visit does.
TEST_F(SessionTest, EmptyBoxHasNoCdupAfterItsCountingPass) {
    m_printerRoot.MakeBox("EMPTY");
    m_printerRoot.WriteFile("FULL/a.jpg", "abc");
    ASSERT_TRUE(StartPrinter(m_printerRoot));
    int code = -1;
    const std::string set = Backup(m_server, code);
    ASSERT_EQ(code, 0);
    const auto transcript = m_server.Transcript();
    const int countCwd = Find(transcript, "CWD /EMPTY");
    ASSERT_GE(countCwd, 0);
    const int nextCwd = Find(transcript, "CWD /FULL", countCwd);
    ASSERT_GT(nextCwd, countCwd);
    // Both searches must meet the same CDUP, which proves that none lies between the two CWD
    // lines. With the CWD lines at 10 and 12 and the next CDUP at 14, both give 14; a CDUP at 11
    // would give 11 and 14.
    EXPECT_EQ(Find(transcript, "CDUP", countCwd), Find(transcript, "CDUP", nextCwd))
        << "a CDUP followed the counting pass of the empty box";
    // The copy pass enters the empty box, creates its folder and returns.
    const int copyCwd = Find(transcript, "CWD /EMPTY", countCwd + 1);
    // The search began one line after the counting pass's CWD, so this is the second visit to the
    // box. Starting at countCwd itself would find the first visit again.
    ASSERT_GT(copyCwd, 0);
    EXPECT_GT(Find(transcript, "CDUP", copyCwd), copyCwd);
    EXPECT_TRUE(IsFolder(set + "/" + Hex("EMPTY")));
    EXPECT_TRUE(HasLine(LogLines(m_backupLog), 5, "Number of files in box [EMPTY] is 0."));
}

// One box holds three files, of which just b.jpg can be stored: a.jpg is empty, and the long name
// has 27 + 4 = 31 characters, one over the limit. The box still counts 3 files while the backup
// announces 1.
TEST_F(SessionTest, ZeroByteFileAndLongNameAreLeftOutButCounted) {
    const std::string longName(27, 'n');
    m_printerRoot.WriteFile("BOX/a.jpg", "");
    m_printerRoot.WriteFile("BOX/b.jpg", "0123456789");
    m_printerRoot.WriteFile("BOX/" + longName + ".jpg", "x"); // 31 characters
    ASSERT_TRUE(StartPrinter(m_printerRoot));
    int code = -1;
    const std::string set = Backup(m_server, code);
    ASSERT_EQ(code, 0);
    const auto log = LogLines(m_backupLog);
    EXPECT_TRUE(HasLine(log, 9, "Unable to download file [BOX-a.jpg] of size 0 byte."));
    EXPECT_TRUE(HasLine(log, 5, "Number of files in box [BOX] is 3."));
    EXPECT_TRUE(HasLine(log, 5, "Backing up 1 files."));
    // b.jpg is second in the box's list: the zero-byte file still counts.
    EXPECT_TRUE(HasLine(log, 7, "Starting download of [BOX-2].  (10 bytes)"));
    // Data files are numbered by what is stored, log lines by the place in the printer's list. So
    // b.jpg is [BOX-2] in the log and 00000001.dat in the set.
    EXPECT_EQ(FolderNames(set + "/" + Hex("BOX")), std::vector<std::string>{"00000001.dat"});
    // The long name is turned down before any transfer, so the printer is never asked for it.
    EXPECT_EQ(Count(m_server.Transcript(), "RETR " + longName + ".jpg"), 0);
}

// Tests the edge of the space check with a fixed amount of free space. A backup that needs exactly
// what is free must run; one that needs slightly more must fail with the no-space code and leave
// no set behind.
TEST_F(SessionTest, FreeSpaceExactlyEqualPassesAndShortFailsWith101) {
    struct Case {
        int64_t fileSize; // 1 MiB of space with header and 4 KiB clusters, or 0.01 MiB more
        int expectedCode;
    };
    // Each data file carries a 128-byte header, so the first case fills 1048576 bytes, exactly 1
    // MiB or 256 clusters of 4096. The second fills 1060864 bytes, which is 259 clusters and shows
    // as 1.01 MB in the log.
    const Case cases[] = {{1048576 - 128, 0}, {1060864 - 128, static_cast<int>(kNoSpaceCode)}};
    CFixedSpace space;
    SetFreeSpaceSource(&space);
    // The set class keeps 200 MiB back on the system disk: calibrate.
    {
        CTempDir probeBase;
        CBackupSet probe;
        PrinterEntry printer;
        ASSERT_TRUE(MakeEntry(printer, "MFP1", "127.0.0.1"));
        ASSERT_EQ(probe.Create(probeBase.Path(), &printer), 1);
        // The reserve is measured, not assumed, so the test works whether or not the folder is on
        // the system disk. If 1000 MiB free are reported as 800, the reserve is 200, and setting
        // 201 MiB makes exactly 1 MiB usable.
        space.freeBytes = 1000ULL << 20;
        const int reserve = 1000 - probe.FreeMegabytes();
        space.freeBytes = static_cast<uint64_t>(1 + reserve) << 20;
        ASSERT_EQ(probe.FreeMegabytes(), 1);
        probe.DeleteAll();
    }
    for (const Case& c : cases) {
        CTempDir root;
        root.WriteFile("BOX/f.jpg", std::string(static_cast<std::size_t>(c.fileSize), 'z'));
        CMfpServer server;
        ASSERT_TRUE(StartPrinter(root, "", &server));
        int code = -1;
        const std::string set = Backup(server, code);
        EXPECT_EQ(code, c.expectedCode) << c.fileSize;
        const auto log = LogLines(m_backupLog);
        // Both cases see the same 1.00 MB of free space, so the file size alone decides the
        // result.
        EXPECT_TRUE(HasLine(log, 5, "Free space of local disk is 1.00[MB]."));
        if (c.expectedCode != 0) {
            EXPECT_TRUE(HasLine(log, 5, "Total size of files to be backed up is 1.01[MB]."));
            EXPECT_TRUE(HasLine(log, 101, "Local disk free space not enough."));
            EXPECT_TRUE(HasLine(log, 301, "All backup files will be deleted."));
            // The failed backup removes its own set folder but leaves the parent folder, which
            // must then be empty.
            EXPECT_EQ(FolderNames(m_work.Path() + "/sets"), std::vector<std::string>{});
            EXPECT_EQ(PendingMessage().Code(), kNoSpaceCode);
        } else {
            EXPECT_TRUE(HasLine(log, 5, "Total size of files to be backed up is 1.00[MB]."));
            EXPECT_TRUE(IsFolder(set));
        }
        std::error_code ignored;
        // The first case leaves a finished set behind. Without this removal the second case would
        // find it and its check for an empty sets folder would fail. The error_code form reports a
        // failure there instead of throwing.
        std::filesystem::remove_all(m_work.Path() + "/sets", ignored);
    }
}

// The cancel flag is already set when the job starts, and the file is 4 MiB, so that the transfer
// is still going on when the cancel is noticed. The job must end with the cancel code and take its
// half-written set with it.
TEST_F(SessionTest, CancelDuringDownloadDeletesTheSet) {
    m_printerRoot.WriteFile("BOX/big.jpg", std::string(4 << 20, 'b'));
    ASSERT_TRUE(StartPrinter(m_printerRoot));
    m_view.cancel = true; // as if Cancel was pressed in the progress window
    int code = -1;
    const std::string set = Backup(m_server, code);
    EXPECT_EQ(code, kJobCancelledCode);
    EXPECT_TRUE(set.empty());
    const auto log = LogLines(m_backupLog);
    // The check of log.back() below needs a log that is not empty, so this one is an ASSERT and
    // stops the test instead of going on.
    ASSERT_GE(log.size(), 3u);
    EXPECT_TRUE(HasLine(log, 6, "Backup terminated by the user."));
    EXPECT_TRUE(HasLine(log, 2, "Unable to complete backup processing."));
    // The deletion is the very last line: the log first names the cancel and the failed backup,
    // then the clean-up.
    EXPECT_NE(log.back().find("[301]  All backup files will be deleted."), std::string::npos);
    EXPECT_EQ(FolderNames(m_work.Path() + "/sets"), std::vector<std::string>{});
    // At least one chunk reached the progress view, so the cancel fell within a transfer and not
    // before it.
    EXPECT_GE(m_view.chunks, 1);
}

// The simulator drops the connection at the second RETR, when one file has already been fetched.
// The job must fail for good: a single USER line shows that it did not log in again, and the file
// already stored goes with the deleted set.
TEST_F(SessionTest, DroppedConnectionFailsTheJobWithoutReconnecting) {
    m_printerRoot.WriteFile("BOX/a.jpg", "aaaa");
    m_printerRoot.WriteFile("BOX/b.jpg", "bbbb");
    ASSERT_TRUE(StartPrinter(m_printerRoot, "when RETR at 2 do drop\n"));
    int code = -1;
    const std::string set = Backup(m_server, code);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, -1) << "the job did not end";
    EXPECT_EQ(Count(m_server.Transcript(), "USER ADMIN"), 1);
    EXPECT_TRUE(HasLine(LogLines(m_backupLog), 2, "Unable to complete backup processing."));
    EXPECT_EQ(FolderNames(m_work.Path() + "/sets"), std::vector<std::string>{});
}

// A refused login returns 0 and leaves a message with its own code pending, so the caller can tell
// a wrong password from other failures. The session must not count as logged in afterwards.
TEST_F(SessionTest, WrongAdminPasswordIsReportedByItsDetail) {
    ASSERT_TRUE(StartPrinter(m_printerRoot));
    EXPECT_EQ(LoginAdmin(m_server, "wrong"), 0);
    EXPECT_EQ(PendingMessage().Code(), 937u);
    EXPECT_EQ(m_session->IsLoggedIn(), 0);
}

// The set holds boxes A and B, and the target already has a box "a". It must be taken for A, so
// just B is created.
TEST_F(SessionTest, RestoreMatchesBoxNamesWithoutCase) {
    m_printerRoot.WriteFile("A/one.jpg", "first box");
    m_printerRoot.WriteFile("B/two.jpg", "second box");
    ASSERT_TRUE(StartPrinter(m_printerRoot));
    int code = -1;
    const std::string set = Backup(m_server, code);
    ASSERT_EQ(code, 0);

    CTempDir target;
    target.MakeBox("a");
    CMfpServer second;
    ASSERT_TRUE(StartPrinter(target, "", &second));
    Restore(second, set);
    const auto transcript = second.Transcript();
    EXPECT_EQ(Count(transcript, "MKBOX A"), 0);
    // This line also gives the one above its worth: a restore that stopped early would send no
    // MKBOX A either, but it would send no MKBOX B.
    EXPECT_EQ(Count(transcript, "MKBOX B"), 1);
}

// A restored file gets its real name by a rename from 99999999.tmp. The old file is deleted after
// a first rename onto its name has been tried, and the rename is then repeated, so the order of
// the commands matters here as well as the final content.
TEST_F(SessionTest, RestoreReplacesAFileThatIsAlreadyThere) {
    m_printerRoot.WriteFile("B/two.jpg", "new content");
    ASSERT_TRUE(StartPrinter(m_printerRoot));
    int code = -1;
    const std::string set = Backup(m_server, code);
    ASSERT_EQ(code, 0);

    CTempDir target;
    target.WriteFile("B/two.jpg", "old");
    CMfpServer second;
    ASSERT_TRUE(StartPrinter(target, "", &second));
    EXPECT_EQ(Restore(second, set), 0);
    const auto transcript = second.Transcript();
    const int firstRnto = Find(transcript, "RNTO two.jpg");
    ASSERT_GE(firstRnto, 0);
    // The search starts at the first RNTO, so a DELE sent before any rename attempt is not
    // accepted. The two lines right after the DELE must be the repeated rename.
    const int dele = Find(transcript, "DELE two.jpg", firstRnto);
    ASSERT_GT(dele, firstRnto);
    EXPECT_EQ(transcript[static_cast<std::size_t>(dele + 1)], "RNFR 99999999.tmp");
    EXPECT_EQ(transcript[static_cast<std::size_t>(dele + 2)], "RNTO two.jpg");
    EXPECT_EQ(target.ReadFile("B/two.jpg"), "new content");
    EXPECT_FALSE(target.Exists("B/99999999.tmp"));
}

// Just the missing box is created: A is there already, so one MKBOX is sent, for B, and the log
// names it. The file read back shows that the new box was also filled.
TEST_F(SessionTest, RestoreCreatesMissingBoxes) {
    m_printerRoot.WriteFile("A/one.jpg", "1");
    m_printerRoot.WriteFile("B/two.jpg", "2");
    ASSERT_TRUE(StartPrinter(m_printerRoot));
    int code = -1;
    const std::string set = Backup(m_server, code);
    ASSERT_EQ(code, 0);
    CTempDir target;
    target.MakeBox("A");
    CMfpServer second;
    ASSERT_TRUE(StartPrinter(target, "", &second));
    EXPECT_EQ(Restore(second, set), 0);
    EXPECT_EQ(Count(second.Transcript(), "MKBOX A"), 0);
    EXPECT_EQ(Count(second.Transcript(), "MKBOX B"), 1);
    EXPECT_TRUE(HasLine(LogLines(m_restoreLog), 601, "Creating User-Box [B]."));
    EXPECT_EQ(target.ReadFile("B/two.jpg"), "2");
}

// Damages one data file of a good set and restores it. One bad file must not stop the others, but
// the job as a whole must still end with the code for an incomplete restore.
TEST_F(SessionTest, ShortDataFileIsLoggedAndTheRestoreReportsFailure) {
    m_printerRoot.WriteFile("BOX/a.jpg", std::string(3000, 'a'));
    m_printerRoot.WriteFile("BOX/b.jpg", std::string(100, 'b'));
    ASSERT_TRUE(StartPrinter(m_printerRoot));
    int code = -1;
    const std::string set = Backup(m_server, code);
    ASSERT_EQ(code, 0);
    const std::string data = set + "/" + Hex("BOX") + "/00000001.dat";
    // The file is made writable by its owner first, since truncate needs write permission on it.
    ASSERT_EQ(::chmod(data.c_str(), 0644), 0);
    // Keeps the 128-byte header whole and 1000 of the 3000 data bytes, so the file can still be
    // read as a data file but holds less than its header announces.
    ASSERT_EQ(::truncate(data.c_str(), 128 + 1000), 0);

    CTempDir target;
    CMfpServer second;
    ASSERT_TRUE(StartPrinter(target, "", &second));
    const int restoreCode = Restore(second, set);
    EXPECT_NE(restoreCode, 0);
    EXPECT_EQ(restoreCode, static_cast<int>(kIncompleteRestoreCode));
    const auto log = LogLines(m_restoreLog);
    EXPECT_TRUE(HasLine(log, 211, "Unable to upload file [1]."));
    EXPECT_TRUE(HasLine(log, 4, "Unable to complete restore processing."));
    // The next file was still restored.
    EXPECT_EQ(target.ReadFile("BOX/b.jpg"), std::string(100, 'b'));
    // Nothing may appear under the real name for the damaged file, not even the 1000 bytes that
    // were there.
    EXPECT_FALSE(target.Exists("BOX/a.jpg"));
}

// The worker is caught in a read that gets no data, where it can't look at the cancel flag.
// Waiting for it with a limit must end that read by shutting the connection instead of sitting out
// the long time-out.
TEST_F(SessionTest, StopPastItsLimitShutsTheConnectionAndReturns) {
    m_printerRoot.WriteFile("BOX/big.jpg", std::string(64 << 10, 's'));
    ASSERT_TRUE(StartPrinter(m_printerRoot, "when RETR do datastall 30\n"));
    // Long time-outs: the job would sit in the stalled read for 20 s.
    for (int which = 0; which < 5; ++which) {
        m_session->SetTimeout(which, 20);
    }
    CBackupSet set;
    const PrinterEntry printer = Printer(m_server);
    ASSERT_EQ(set.Create(m_work.Path(), &printer), 1);
    // The job is launched directly instead of through Backup, because the test has to act while
    // the job is still running.
    ASSERT_EQ(LaunchBackup(*m_session, m_settings, set, printer, "admin"), 1);
    // Let the transfer start and stall.
    const auto start = std::chrono::steady_clock::now();
    // Passes the job's notifications on to the session while the test waits, so that the job can
    // go on as it would under a running message loop.
    const auto drain = [this] {
        m_pump.Drain([this](int kind, int id) { m_session->HandleNotify(kind, id); }, 20);
    };
    // The loop ends when the RETR shows in the transcript or after 10 seconds, so a job that never
    // gets that far can't hang the test.
    while (Find(m_server.Transcript(), "RETR big.jpg") < 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        drain();
    }
    const auto stallStart = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - stallStart < std::chrono::milliseconds(1500)) {
        drain(); // the first half of the data arrives, then the server stalls
    }
    // The flag is set before the wait, so that once the read is broken off the job finds itself
    // cancelled.
    JobCancelFlag() = 1;
    const auto stopStart = std::chrono::steady_clock::now();
    EXPECT_EQ(m_session->Worker().Wait(1), 1);
    const auto elapsed = std::chrono::steady_clock::now() - stopStart;
    EXPECT_EQ(m_session->IsJobRunning(), 0);
    // The limit of the wait is 1 second and the time-outs are 20, so ending within 8 shows that
    // the stop, not a time-out, ended the read.
    EXPECT_LT(elapsed, std::chrono::seconds(8));
    // The job's result is still delivered after the forced stop: it is a failure, and not the -1
    // of a job that never ended.
    const int code = RunToEnd(5);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, -1);
}

TEST_F(SessionTest, RestoreNeverSendsAHeaderNameThatLeavesTheBox) {
    // A set written by hand: one sound file and one whose header names a
    // path outside its box.
    const std::string base = m_work.Path() + "/sets";
    ASSERT_TRUE(CreateFolderPath(base));
    CBackupSet writer;
    PrinterEntry printer;
    ASSERT_TRUE(MakeEntry(printer, "MFP1", "127.0.0.1"));
    ASSERT_EQ(writer.Create(base, &printer), 1);
    ASSERT_EQ(writer.CreateLocalBox("BOX"), 1);
    // The bad name comes first, so it gets data file 1, which is the number in the log line
    // checked below. The good file after it shows that the restore goes on.
    const char* names[] = {"../EVIL.jpg", "good.jpg"};
    for (const char* name : names) {
        BackupFileEntry entry;
        std::strcpy(entry.name, name);
        // The size in the header agrees with the 3 bytes written below, so the name is the one
        // thing wrong with the first file.
        entry.size = 3;
        ASSERT_EQ(writer.OpenDataFile("BOX", &entry), 1);
        ASSERT_EQ(writer.WriteData("abc", 3), 1);
        ASSERT_EQ(writer.CloseDataFile(), 1);
    }
    std::string set;
    writer.GetSetFolder(set);

    CTempDir target;
    target.MakeBox("BOX");
    target.MakeBox("OTHER");
    CMfpServer second;
    ASSERT_TRUE(StartPrinter(target, "", &second));
    EXPECT_EQ(Restore(second, set), static_cast<int>(kIncompleteRestoreCode));
    for (const std::string& line : second.Transcript()) {
        // Each line of the transcript is searched for the name, whatever the command, so it may
        // not turn up in an upload, a rename or a deletion.
        EXPECT_EQ(line.find("EVIL"), std::string::npos) << line;
    }
    EXPECT_EQ(target.ReadFile("BOX/good.jpg"), "abc");
    EXPECT_TRUE(HasLine(LogLines(m_restoreLog), 211, "Unable to upload file [1]."));
}

TEST_F(SessionTest, CancelDuringUploadKeepsTheSetAndEndsWithTheCancelCode) {
    m_printerRoot.WriteFile("BOX/big.jpg", std::string(2 << 20, 'u'));
    ASSERT_TRUE(StartPrinter(m_printerRoot));
    int code = -1;
    const std::string set = Backup(m_server, code);
    ASSERT_EQ(code, 0);

    CTempDir target;
    CMfpServer second;
    ASSERT_TRUE(StartPrinter(target, "", &second));
    // Set after the backup has finished; set any earlier, it would cancel the backup and there
    // would be no set to restore.
    m_view.cancel = true;
    EXPECT_EQ(Restore(second, set), kJobCancelledCode);
    EXPECT_TRUE(IsFolder(set)) << "a restore deletes nothing on the PC";
    const auto log = LogLines(m_restoreLog);
    EXPECT_TRUE(HasLine(log, 6, "Restore terminated by the user."));
    EXPECT_TRUE(HasLine(log, 4, "Unable to complete restore processing."));
    // The upload was cut short, so no file may stand under the real name on the printer.
    EXPECT_FALSE(target.Exists("BOX/big.jpg"));
}

TEST_F(SessionTest, BoxOfZeroByteFilesIsCreatedAndEnteredButNothingIsSent) {
    m_printerRoot.WriteFile("ZERO/a.jpg", "");
    m_printerRoot.WriteFile("ZERO/b.jpg", "");
    m_printerRoot.WriteFile("DATA/c.jpg", "c");
    ASSERT_TRUE(StartPrinter(m_printerRoot));
    int code = -1;
    std::string set = Backup(m_server, code);
    ASSERT_EQ(code, 0);
    // Zero-byte files never get a data file in a backup: write them by hand.
    const std::string zeroBox = set + "/" + Hex("ZERO");
    // The backup makes a folder for the box even though neither of its files was stored.
    ASSERT_TRUE(IsFolder(zeroBox));
    {
        CBackupSet writer;
        PrinterEntry printer;
        ASSERT_TRUE(MakeEntry(printer, "MFP1", "127.0.0.1"));
        CTempDir base;
        ASSERT_EQ(writer.Create(base.Path(), &printer), 1);
        ASSERT_EQ(writer.CreateLocalBox("ZERO"), 1);
        BackupFileEntry entry;
        std::strcpy(entry.name, "a.jpg");
        // Opened and closed with no data written between, which gives a data file for a.jpg that
        // has a header and no content. It is made in a scratch set and copied over, and the
        // scratch set is then deleted.
        ASSERT_EQ(writer.OpenDataFile("ZERO", &entry), 1);
        ASSERT_EQ(writer.CloseDataFile(), 1);
        std::string folder;
        writer.GetSetFolder(folder);
        std::filesystem::copy_file(folder + "/" + Hex("ZERO") + "/00000001.dat",
                                   zeroBox + "/00000099.dat");
        writer.DeleteAll();
    }
    // A file added by hand is no longer what the set's records describe: the
    // set becomes one without them, as another program writes it.
    std::filesystem::remove(set + "/Backup.inf");
    std::filesystem::remove(set + "/Manifest.txt");
    CTempDir target;
    CMfpServer second;
    ASSERT_TRUE(StartPrinter(target, "", &second));
    // The backup above has filled this list too; emptied here, it holds just what the restore
    // sends, as the count at the end needs.
    m_kinds.clear();
    EXPECT_EQ(Restore(second, set), 0);
    const auto transcript = second.Transcript();
    EXPECT_EQ(Count(transcript, "MKBOX ZERO"), 1);
    EXPECT_GE(Find(transcript, "CWD /ZERO"), 0);
    EXPECT_TRUE(
        HasLine(LogLines(m_restoreLog), 9, "Unable to upload file [ZERO-a.jpg] of size 0 byte."));
    // The set holds two data files, yet one file notification is sent: the zero-byte file is
    // logged and passed over.
    EXPECT_EQ(std::count(m_kinds.begin(), m_kinds.end(), kNotifyRestoreFile), 1);
}

// A file whose received size is not the listed one is kept, logged with
// code 10 and counted; the backup ends with a warning instead of plain
// success, and a printer that sends far more than it listed is cut off.
TEST_F(SessionTest, FilesThatDifferFromTheListingEndTheBackupWithAWarning) {
    struct Case {
        const char* name;
        const char* scenario;
        int64_t listed;
        int64_t kept;
    };
    // The printer's file has 5007 bytes each time. Cut at 1000, it is listed as 5007 and kept as
    // 1000; with the listing lowered by 7, it is listed as 5000 and kept as 5007. Endless data is
    // cut off 1 MiB past the listed size, at 5007 + 1048576 = 1053583 bytes.
    const Case cases[] = {
        {"short data followed by 250", "when RETR do cut 1000\n", 5007, 1000},
        {"listing smaller than the file", "when LIST always do sizedelta -7\n", 5000, 5007},
        {"data that never ends", "when RETR do endless\n", 5007, 5007 + (1 << 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir printer;
        printer.WriteFile("BOX/a.jpg", std::string(5007, 'a'));
        CMfpServer server;
        ASSERT_TRUE(StartPrinter(printer, c.scenario, &server));
        int code = -1;
        // Set back for each case, so that the 1 expected below comes from this backup and not from
        // the one before.
        m_finishWarnings = 0;
        const std::string set = Backup(server, code);
        ASSERT_EQ(code, 0);
        EXPECT_EQ(m_finishWarnings, 1);
        const auto log = LogLines(m_backupLog);
        EXPECT_TRUE(HasLine(
            log, 10,
            "Size of file [BOX-1] differs from the server file list: " + std::to_string(c.listed) +
                " bytes listed, " + std::to_string(c.kept) + " received."));
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log.back().find("[002]  Backup processing completed with warnings: 1 files "
                                  "differ from the server file list or were left out."),
                  std::string::npos)
            << log.back();
        struct stat st {};
        ASSERT_EQ(::stat((set + "/" + Hex("BOX") + "/00000001.dat").c_str(), &st), 0);
        // The data file is the 128-byte header and what was received, not what was listed: 1128
        // bytes in the first case.
        EXPECT_EQ(st.st_size, 128 + c.kept);
    }
}

// A device name that no reader of the set would accept is left out at
// backup time with a log line, so the set verifies as complete; the good
// file beside it is backed up and listed in the manifest.
TEST_F(SessionTest, DeviceNamesThatCannotBeFileNamesAreLeftOutWithALogLine) {
    m_printerRoot.WriteFile("BOX/good.jpg", "0123456789");
    // The box's two listings (counting and copying pass) name files the
    // printer's disk could never hold.
    const std::string line = "01-15-04  09:30AM                   10 ";
    // The scenario is a line of text, so the line ends and the tab go into it as escapes that the
    // simulator resolves, and a doubled backslash there stands for one in the name. Each entry
    // lists 10 bytes, the true size of good.jpg, so no size warning mixes in.
    const std::string listing = line + "good.jpg\\r\\n" + line + "a\\tb.jpg\\r\\n" + line +
                                "..\\r\\n" + line + "a/b.jpg\\r\\n" + line + "a\\\\b.jpg\\r\\n";
    ASSERT_TRUE(StartPrinter(m_printerRoot, "when LIST at 2 times 2 do listing " + listing + "\n"));
    int code = -1;
    const std::string set = Backup(m_server, code);
    ASSERT_EQ(code, 0);
    const auto log = LogLines(m_backupLog);
    EXPECT_TRUE(HasLine(log, 5, "Number of files in box [BOX] is 5."));
    EXPECT_TRUE(HasLine(log, 5, "Backing up 1 files."));
    // These are the names as the log shows them: the tab appears as \x09, so a control character
    // from the printer can't break up a log line.
    for (const char* shown : {"a\\x09b.jpg", "..", "a/b.jpg", "a\\b.jpg"}) {
        EXPECT_TRUE(HasLine(log, 11,
                            "Unable to back up file [BOX-" + std::string(shown) +
                                "]: its name cannot be used as a file name."))
            << shown;
    }
    const auto transcript = m_server.Transcript();
    // Any line that begins with RETR is counted, so a request for one of the four bad names would
    // show, however it was written.
    EXPECT_EQ(std::count_if(transcript.begin(), transcript.end(),
                            [](const std::string& l) { return l.rfind("RETR", 0) == 0; }),
              1);
    EXPECT_EQ(Find(transcript, "RETR good.jpg") >= 0, true);
    CSetInspector inspector;
    std::string why;
    // Left out, the four are named by the set, so it never verifies complete.
    EXPECT_EQ(inspector.Verify(set, why), CSetInspector::kSetIncomplete) << why;
    EXPECT_NE(why.find("4 listed files were left out"), std::string::npos) << why;
}
