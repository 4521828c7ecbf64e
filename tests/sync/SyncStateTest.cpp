// The folder sync's state file, its free names and its JSON lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "sync/SyncReport.h"
#include "sync/SyncRunner.h"
#include "sync/SyncState.h"
#include "util/Sha256Digest.h"

namespace {

// Sixty-four characters, the length of a SHA-256 in hex, so both constants pass for digests.
const std::string kDigestA(64, 'a');
const std::string kDigestB = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The two records differ in every field, so a parser that mixes them up is noticed. The second
// also has time 0, a local name unlike its name on the printer, and the removed flag set.
std::vector<SyncRecord> SampleRecords() {
    return {
        {"FAX0001.tif", 1234, 1700000000, "FAX0001.tif", kDigestA, false},
        // A per cent sign and bytes above 0x7F in a name survive.
        {"scan 50%\xC3\xA9.pdf", 9, 0, "scan 50%.pdf", kDigestB, true},
    };
}

// A state text with a matching checksum over any body.
std::string WithChecksum(const std::string& body) {
    // The digest covers only the body, the part after the sha256 line. Parse therefore gets past
    // the checksum and has to judge the records themselves.
    return "arkleto-sync-state 1\nsource S\nsha256 " +
           CSha256Digest::HexOf(body.data(), body.size()) + "\n" + body;
}

// Gives each test a fresh folder under /tmp and removes it afterwards with all it holds.
class SyncStateFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/sync-state-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::string StatePath() const { return m_folder + "/" + CSyncState::kFileName; }
    std::string m_folder;
};

TEST(SyncStateTest, SerializedStateParsesBack) {
    const std::string text = CSyncState::Serialize("SCAN01", SampleRecords());
    std::string source;
    std::vector<SyncRecord> records;
    std::string why;
    ASSERT_TRUE(CSyncState::Parse(text, source, records, why)) << why;
    EXPECT_EQ(source, "SCAN01");
    const std::vector<SyncRecord> expected = SampleRecords();
    // Stops the test on a wrong count, because the loop below uses one index for both lists.
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].name, expected[i].name);
        EXPECT_EQ(records[i].size, expected[i].size);
        EXPECT_EQ(records[i].time, expected[i].time);
        EXPECT_EQ(records[i].localName, expected[i].localName);
        EXPECT_EQ(records[i].sha256, expected[i].sha256);
        EXPECT_EQ(records[i].removed, expected[i].removed);
    }
}

TEST(SyncStateTest, DamageIsRefused) {
    const std::string good = CSyncState::Serialize("SCAN01", SampleRecords());
    // The inner find gives the start of the checksum line, the outer one its line end, and + 1
    // steps to the first byte of the records.
    const std::size_t body = good.find('\n', good.find("sha256 ")) + 1;
    std::string flipped = good;
    // Changes the third byte of the records while the checksum line stays as it was.
    flipped[body + 2] ^= 0x01;
    // The appended line is well formed and the text without records ends at a line end, so for
    // these two it is the checksum that has to object. The binary case passes its length, 10,
    // because a string built from the bare literal would end at the leading zero byte.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"other header", "arkleto-sync-state 2" + good.substr(good.find('\n'))},
        {"header only", good.substr(0, good.find('\n') + 1)},
        {"a flipped bit in a record", flipped},
        {"a last line without its end", good.substr(0, good.size() - 1)},
        {"a line appended", good + "x\t1\t2\tx\t" + kDigestA + "\tcopied\n"},
        {"records removed", good.substr(0, body)},
        {"binary", std::string("\x00\xff\x10garbage", 10)},
    };
    for (const auto& [what, text] : cases) {
        std::string source;
        std::vector<SyncRecord> records;
        std::string why;
        EXPECT_FALSE(CSyncState::Parse(text, source, records, why)) << what;
        // A refusal has to come with a reason, not just a false result.
        EXPECT_FALSE(why.empty()) << what;
    }
}

// A file written by hand or by another program with a right checksum is
// still refused when a record makes no sense.
TEST(SyncStateTest, RecordsThatMakeNoSenseAreRefused) {
    const std::string d = kDigestA;
    // Each line changes one thing in the good record that is accepted at the end of this test, so
    // a refusal can be put down to that one change.
    const std::string kBadLines[] = {
        "a.jpg\t-1\t0\ta.jpg\t" + d + "\tcopied",      // negative size
        "a.jpg\t1x\t0\ta.jpg\t" + d + "\tcopied",      // not a number
        "a.jpg\t1\t0\t../a.jpg\t" + d + "\tcopied",    // a path, not a name
        "a.jpg\t1\t0\t..\t" + d + "\tcopied",          // the parent folder
        "a.jpg\t1\t0\ta%2Fb.jpg\t" + d + "\tcopied",   // an escaped slash
        "a.jpg\t1\t0\t\t" + d + "\tcopied",            // no local name
        "a.jpg\t1\t0\ta.jpg\tABC\tcopied",             // not a digest
        "a.jpg\t1\t0\ta.jpg\t" + d + "\tkept",         // unknown flag
        "a.jpg\t1\t0\ta.jpg\t" + d,                    // a field missing
        "a.jpg\t1\t0\ta.jpg\t" + d + "\tcopied\tmore", // a field too many
        "a%G1.jpg\t1\t0\ta.jpg\t" + d + "\tcopied",    // a broken escape
        "a%4.jpg\t1\t0\ta.jpg\t" + d + "\tcopied",     // a cut escape
    };
    for (const std::string& bad : kBadLines) {
        std::string source;
        std::vector<SyncRecord> records;
        std::string why;
        EXPECT_FALSE(CSyncState::Parse(WithChecksum(bad + "\n"), source, records, why)) << bad;
    }
    std::string source;
    std::vector<SyncRecord> records;
    std::string why;
    // The counterpart without a fault: it shows that the text built by WithChecksum is acceptable
    // and that the refusals above come from the records.
    EXPECT_TRUE(CSyncState::Parse(WithChecksum("a.jpg\t1\t0\ta.jpg\t" + d + "\tcopied\n"), source,
                                  records, why))
        << why;
}

TEST_F(SyncStateFolder, SavedStateLoadsForItsBoxOnly) {
    CSyncState state;
    state.SetSource("SCAN01");
    state.Records() = SampleRecords();
    ASSERT_TRUE(state.Save(m_folder));
    std::string why;
    CSyncState again;
    ASSERT_EQ(again.Load(m_folder, "SCAN01", why), CSyncState::LoadResult::kLoaded) << why;
    EXPECT_EQ(again.Records().size(), 2u);
    EXPECT_TRUE(again.KnowsLocal("scan 50%.pdf"));
    CSyncState other;
    // A state of another box is told apart from a damaged one. None of its records are taken over,
    // and the reason names the box it belongs to.
    EXPECT_EQ(other.Load(m_folder, "SCAN02", why), CSyncState::LoadResult::kOtherSource);
    EXPECT_TRUE(other.Records().empty());
    EXPECT_NE(why.find("SCAN01"), std::string::npos) << why;
}

TEST_F(SyncStateFolder, MissingAndLinkedStates) {
    CSyncState state;
    std::string why;
    // A folder without a state file has a result of its own, distinct from kDamaged.
    EXPECT_EQ(state.Load(m_folder, "SCAN01", why), CSyncState::LoadResult::kMissing);
    // A state file that is a link is not followed.
    std::ofstream(m_folder + "/elsewhere") << CSyncState::Serialize("SCAN01", SampleRecords());
    ASSERT_EQ(symlink((m_folder + "/elsewhere").c_str(), StatePath().c_str()), 0);
    // The link leads to a valid state, so the link itself must be the cause of the refusal.
    EXPECT_EQ(state.Load(m_folder, "SCAN01", why), CSyncState::LoadResult::kDamaged);
}

// Number 1 leaves the name alone; higher numbers go before the last dot, as in "a.b (10).pdf". A
// dot in first place starts no extension, so ".hidden" gets its number at the end.
TEST(SyncNamesTest, NumberedNames) {
    const struct {
        const char* name;
        int number;
        const char* expected;
    } kCases[] = {
        {"FAX0001.tif", 1, "FAX0001.tif"}, {"FAX0001.tif", 2, "FAX0001 (2).tif"},
        {"a.b.pdf", 10, "a.b (10).pdf"},   {"noext", 3, "noext (3)"},
        {".hidden", 2, ".hidden (2)"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(CSyncRunner::NumberedName(c.name, c.number), c.expected) << c.name;
    }
}

// Control characters become four-digit escapes and valid UTF-8 passes unchanged. Each byte that is
// not valid UTF-8 is replaced on its own, which is why the two bytes C0 AF give two replacement
// characters.
TEST(SyncReportTest, JsonStringsStayValid) {
    const struct {
        std::string in;
        const char* expected;
    } kCases[] = {
        {"plain.pdf", "\"plain.pdf\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"tab\tnl\n", "\"tab\\u0009nl\\u000a\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"bad\xFFx", "\"bad\\ufffdx\""},
        {"cut\xC3", "\"cut\\ufffd\""},
        {"over\xC0\xAF", "\"over\\ufffd\\ufffd\""}, // an overlong '/'
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(CSyncReport::JsonString(c.in), c.expected) << c.in;
    }
    SyncEvent event;
    event.action = SyncAction::kFetch;
    event.name = "a.jpg";
    event.file = "a (2).jpg";
    event.size = 12;
    event.sha256 = kDigestA;
    // The whole line is compared, which also fixes the order of the fields. dry_run is not set
    // above, so its default, false, is tested too.
    EXPECT_EQ(CSyncReport::JsonLine(event),
              "{\"action\":\"fetch\",\"name\":\"a.jpg\",\"file\":\"a (2).jpg\",\"size\":12,"
              "\"sha256\":\"" +
                  kDigestA + "\",\"dry_run\":false}");
}

} // namespace
