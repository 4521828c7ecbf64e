// Listed files a backup does not copy: each is logged, counted as a
// warning (empty files aside), recorded in the set, and named by verify.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SessionFixture.h"
#include "backup/SetInspector.h"

namespace {

constexpr const char* kLine = "01-15-04  09:30AM ";

bool LogHas(const std::vector<std::string>& log, const std::string& text) {
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

struct LeftOutCase {
    const char* what;
    std::string scenario;   // what the printer's listings add
    int warnings;           // expected job warnings
    const char* logText;    // a log line that names the file
    const char* verifyText; // what verify's reason names
};

class LeftOutFilesTest : public SessionTest {};

TEST_F(LeftOutFilesTest, EveryLeftOutFileIsAWarningTheSetNames) {
    // The first LIST is the box list; the box's two listings follow.
    const std::string twice = "when LIST at 2 always do repeat SMALL.pdf\n";
    const LeftOutCase cases[] = {
        {"a name listed twice", twice, 1,
         "Unable to back up file [BOX-SMALL.pdf]: the server file list names it more than once",
         "1 listed files were left out"},
        {"a size of 2^62",
         std::string("when LIST at 2 always do addline ") + kLine +
             "4611686018427387904 HUGE.pdf\n",
         1, "Unable to back up file [BOX-HUGE.pdf]: its listed size cannot be held",
         "1 listed files"},
        {"garbage and a 32 MiB line",
         "when LIST at 2 always do addline garbage\n"
         "when LIST at 2 always do longline 33554432\n",
         2, "of the file list of [BOX]: \"garbage\" (7 bytes).", "2 listed files"},
        {"a data connection that fails after the last line, then 250",
         "when LIST at 2 always do reset 1000\n", 1,
         "The file list of [BOX] may be incomplete: its data connection failed before the end.",
         "1 listed files"},
        {"a User-Box list whose data connection fails, then 250", "when LIST at 1 do reset 1000\n",
         1, "The file list of [/] may be incomplete", "1 listed files"},
    };
    for (const LeftOutCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTempDir root;
        root.WriteFile("BOX/SMALL.pdf", "0123456789");
        root.WriteFile("BOX/empty.pdf", "");
        ASSERT_TRUE(StartPrinter(root, c.scenario));
        int code = -1;
        const std::string set = Backup(m_server, code);
        ASSERT_EQ(code, 0);
        EXPECT_EQ(m_finishWarnings, c.warnings);
        const auto log = LogLines(m_backupLog);
        EXPECT_TRUE(LogHas(log, c.logText));
        EXPECT_TRUE(LogHas(log, "Unable to download file [BOX-empty.pdf] of size 0 byte."));
        EXPECT_TRUE(LogHas(log, "Backup processing completed with warnings: " +
                                    std::to_string(c.warnings) + " files"));
        CSetInspector inspector;
        std::string why;
        EXPECT_EQ(inspector.Verify(set, why), CSetInspector::kSetIncomplete) << why;
        EXPECT_NE(why.find(c.verifyText), std::string::npos) << why;
        m_server.Stop();
    }
}

// An empty file alone is logged and counted, but no warning.
TEST_F(LeftOutFilesTest, AnEmptyFileAloneIsNoWarning) {
    m_printerRoot.WriteFile("BOX/SMALL.pdf", "0123456789");
    m_printerRoot.WriteFile("BOX/empty.pdf", "");
    ASSERT_TRUE(StartPrinter(m_printerRoot));
    int code = -1;
    const std::string set = Backup(m_server, code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(m_finishWarnings, 0);
    const auto log = LogLines(m_backupLog);
    EXPECT_TRUE(LogHas(log, "Files listed: 2, copied: 1, left out: 1 (1 of them of size 0)."));
    CSetInspector inspector;
    std::string why;
    EXPECT_EQ(inspector.Verify(set, why), CSetInspector::kSetComplete) << why;
}

// A box list of unreadable lines only is no empty printer.
TEST_F(LeftOutFilesTest, AnUnreadableBoxListIsAnError) {
    ASSERT_TRUE(
        StartPrinter(m_printerRoot, "when LIST do listing garbage\\r\\nmore garbage\\r\\n"));
    int code = -1;
    Backup(m_server, code);
    EXPECT_EQ(code, 639);
}

} // namespace
