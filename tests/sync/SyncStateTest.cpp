// The folder sync's state file, its free names and its JSON lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "sync/SyncReport.h"
#include "sync/SyncRunner.h"
#include "sync/SyncState.h"
#include "util/Sha256Digest.h"

namespace {

// Digests in form only: 64 lower-case hex digits, which is what a record needs to be parsed. They
// differ so that a mix-up between records shows.
const std::string kDigestA(64, 'a');
const std::string kDigestB = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const SyncSource kSource{"SCAN01", "printer.example:2121", "ARKMFP-C1000 :ARKMFP 1.0"};
// What a run expects before the printer has answered.
const SyncSource kExpected{"SCAN01", "printer.example:2121", ""};

SyncRecord Record(std::string name, int64_t size, int64_t time, std::string local,
                  const std::string& digest, bool removed, bool adopted = false,
                  SyncRecord::Ocr ocr = SyncRecord::Ocr::kNone, std::string ocrName = "") {
    SyncRecord record;
    record.name = std::move(name);
    record.size = size;
    record.time = time;
    record.localName = std::move(local);
    record.sha256 = digest;
    record.removed = removed;
    record.adopted = adopted;
    record.ocr = ocr;
    record.ocrName = std::move(ocrName);
    return record;
}

std::vector<SyncRecord> SampleRecords() {
    using Ocr = SyncRecord::Ocr;
    // Together the records cover copied, removed and adopted copies and four OCR values. Names and
    // local names are each unique, as Parse refuses duplicates. The order matters too: tests use
    // the first record as the plain one and count on its name starting the body.
    return {
        Record("FAX0001.tif", 1234, 1700000000, "FAX0001.tif", kDigestA, false),
        // A per cent sign and bytes above 0x7F in a name survive.
        Record("scan 50%\xC3\xA9.pdf", 9, 0, "scan 50%.pdf", kDigestB, true, false, Ocr::kDone,
               "scan 50%\xC3\xA9.ocr.pdf"),
        // Sizes past 2 and 4 GiB; a copy taken over from an older state.
        Record("big.pdf", 3LL << 30, 1700000060, "big.pdf", kDigestA, false, true, Ocr::kPending),
        Record("huge.tif", 5LL << 30, 1700000120, "huge (2).tif", kDigestB, false, false,
               Ocr::kFailed),
    };
}

// A state text with a matching checksum over any body.
std::string WithChecksum(const std::string& body) {
    // Writes the first format, which has a source line but no printer or device. The digest covers
    // only the records after the sha256 line, so a bad record gets past the checksum and has to be
    // refused for its own content.
    return "arkleto-sync-state 1\nsource S\nsha256 " +
           CSha256Digest::HexOf(body.data(), body.size()) + "\n" + body;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// text without its line that starts with key.
std::string Without(const std::string& text, const std::string& key) {
    // The leading "\n" makes key match only at the start of a line, and the + 1 keeps that line
    // break in the text. The key must be present: otherwise npos + 1 wraps to 0 and the first line
    // is cut instead.
    const std::size_t at = text.find("\n" + key) + 1;
    return text.substr(0, at) + text.substr(text.find('\n', at) + 1);
}

std::string Replaced(std::string text, const std::string& part, const std::string& with) {
    // Changes the first occurrence only. part must occur in text, because std::string::replace
    // throws out_of_range for npos.
    return text.replace(text.find(part), part.size(), with);
}

// Gives each test a new folder of its own, so a state saved by one test is never loaded by
// another.
class SyncStateFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the final name over the
        // X's.
        char pattern[] = "/tmp/sync-state-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::string StatePath() const { return m_folder + "/" + CSyncState::kFileName; }
    std::string m_folder;
};

TEST(SyncStateTest, SerializedStateParsesBack) {
    const std::string text = CSyncState::Serialize(kSource, SampleRecords());
    SyncSource source;
    std::vector<SyncRecord> records;
    std::string why;
    ASSERT_TRUE(CSyncState::Parse(text, source, records, why)) << why;
    EXPECT_EQ(source.box, "SCAN01");
    EXPECT_EQ(source.printer, kSource.printer);
    EXPECT_EQ(source.device, kSource.device);
    const std::vector<SyncRecord> expected = SampleRecords();
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].name, expected[i].name);
        EXPECT_EQ(records[i].size, expected[i].size);
        EXPECT_EQ(records[i].time, expected[i].time);
        EXPECT_EQ(records[i].localName, expected[i].localName);
        EXPECT_EQ(records[i].sha256, expected[i].sha256);
        EXPECT_EQ(records[i].removed, expected[i].removed);
        EXPECT_EQ(records[i].adopted, expected[i].adopted);
        EXPECT_EQ(records[i].ocr, expected[i].ocr);
        EXPECT_EQ(records[i].ocrName, expected[i].ocrName);
    }
    // A state with no OCR record is written as before.
    const std::vector<SyncRecord> plain = {SampleRecords()[0]};
    const std::string plainText = CSyncState::Serialize(kSource, plain);
    // "\tcopied\n" is 8 characters: a tab, six letters and a line break. Finding it at the very
    // end proves that no OCR field follows the flag.
    EXPECT_EQ(plainText.substr(plainText.size() - 8), "\tcopied\n");
}

TEST(SyncStateTest, DamageIsRefused) {
    const std::string good = CSyncState::Serialize(kSource, SampleRecords());
    // Offset of the first record: the byte after the line break that ends the sha256 line.
    const std::size_t body = good.find('\n', good.find("sha256 ")) + 1;
    std::string flipped = good;
    // Turns the X of FAX0001.tif (0x58) into Y (0x59). The record still reads as a sensible one,
    // so only the checksum can tell that it was changed.
    flipped[body + 2] ^= 0x01;
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"other header", "arkleto-sync-state 3" + good.substr(good.find('\n'))},
        {"header only", good.substr(0, good.find('\n') + 1)},
        {"a flipped bit in a record", flipped},
        {"a last line without its end", good.substr(0, good.size() - 1)},
        {"a line appended", good + "x\t1\t2\tx\t" + kDigestA + "\tcopied\n"},
        {"records removed", good.substr(0, body)},
        {"binary", std::string("\x00\xff\x10garbage", 10)},
        {"no device line", Without(good, "device ")},
        {"no printer line", Without(good, "printer ")},
        {"an empty device", Replaced(good, "device " + kSource.device, "device ")},
    };
    for (const auto& [what, text] : cases) {
        SyncSource source;
        std::vector<SyncRecord> records;
        std::string why;
        EXPECT_FALSE(CSyncState::Parse(text, source, records, why)) << what;
        // A refusal has to come with a reason.
        EXPECT_FALSE(why.empty()) << what;
    }
}

// A file written by hand or by another program with a right checksum is
// still refused when a record makes no sense.
TEST(SyncStateTest, RecordsThatMakeNoSenseAreRefused) {
    const std::string d = kDigestA;
    const std::string kBadLines[] = {
        "a.jpg\t-1\t0\ta.jpg\t" + d + "\tcopied",                     // negative size
        "a.jpg\t1x\t0\ta.jpg\t" + d + "\tcopied",                     // not a number
        "a.jpg\t1\t0\t../a.jpg\t" + d + "\tcopied",                   // a path, not a name
        "a.jpg\t1\t0\t..\t" + d + "\tcopied",                         // the parent folder
        "a.jpg\t1\t0\ta%2Fb.jpg\t" + d + "\tcopied",                  // an escaped slash
        "a.jpg\t1\t0\t\t" + d + "\tcopied",                           // no local name
        "a.jpg\t1\t0\ta.jpg\tABC\tcopied",                            // not a digest
        "a.jpg\t1\t0\ta.jpg\t" + d + "\tadopted",                     // a flag of the newer format
        "a.jpg\t1\t0\ta.jpg\t" + d + "\tkept",                        // unknown flag
        "a.jpg\t1\t0\ta.jpg\t" + d,                                   // a field missing
        "a.jpg\t1\t0\ta.jpg\t" + d + "\tcopied\tmore",                // an unknown seventh field
        "a.jpg\t1\t0\ta.jpg\t" + d + "\tcopied\tocr-pending\tx",      // a field too many
        "a.jpg\t1\t0\ta.jpg\t" + d + "\tcopied\tocr-done:",           // no PDF name
        "a.jpg\t1\t0\ta.jpg\t" + d + "\tcopied\tocr-done:..%2Fa.pdf", // a path
        "a%G1.jpg\t1\t0\ta.jpg\t" + d + "\tcopied",                   // a broken escape
        "a%4.jpg\t1\t0\ta.jpg\t" + d + "\tcopied",                    // a cut escape
    };
    for (const std::string& bad : kBadLines) {
        SyncSource source;
        std::vector<SyncRecord> records;
        std::string why;
        EXPECT_FALSE(CSyncState::Parse(WithChecksum(bad + "\n"), source, records, why)) << bad;
    }
    // The counterpart to the list above: the same line with nothing wrong in it is accepted. This
    // shows that the refusals come from the one altered field and not from the header or checksum
    // that WithChecksum builds.
    SyncSource source;
    std::vector<SyncRecord> records;
    std::string why;
    EXPECT_TRUE(CSyncState::Parse(WithChecksum("a.jpg\t1\t0\ta.jpg\t" + d + "\tcopied\n"), source,
                                  records, why))
        << why;
}

// A state of the first format, which named the box alone: read, with its
// copies adopted (they may be another printer's), and bound to the printer
// once saved.
TEST_F(SyncStateFolder, FirstFormatIsReadWithItsCopiesAdopted) {
    // One copied and one removed record, because only the copied one may become adopted; a removed
    // record has no copy left to doubt.
    const std::string text =
        WithChecksum("a.jpg\t1\t0\ta.jpg\t" + kDigestA + "\tcopied\nb.jpg\t2\t0\tb.jpg\t" +
                     kDigestB + "\tremoved\n");
    std::ofstream(StatePath()) << text;
    CSyncState state;
    std::string why;
    // Box "S" matches the source line from WithChecksum. The file names no printer, so there is
    // none to compare and the load succeeds.
    ASSERT_EQ(state.Load(m_folder, SyncSource{"S", kSource.printer, ""}, why),
              CSyncState::LoadResult::kLoaded)
        << why;
    ASSERT_EQ(state.Records().size(), 2u);
    EXPECT_TRUE(state.Records()[0].adopted);
    EXPECT_FALSE(state.Records()[0].removed);
    EXPECT_FALSE(state.Records()[1].adopted);
    EXPECT_TRUE(state.Records()[1].removed);
    EXPECT_TRUE(state.Source().device.empty());
    // Unbound, it is not written.
    EXPECT_FALSE(state.Save(m_folder));
    // Save reports a state without a device as EINVAL and leaves the file as it was, which the
    // next check confirms. errno is looked at before ReadText, whose calls could change it.
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(ReadText(StatePath()), text);
    // Does more than compare: with no device known yet, it takes the given one into the state.
    // That is why the Save after it succeeds and the saved text names the device.
    ASSERT_TRUE(state.SameDevice(kSource.device));
    ASSERT_TRUE(state.Save(m_folder));
    SyncSource source;
    std::vector<SyncRecord> records;
    const std::string saved = ReadText(StatePath());
    ASSERT_TRUE(CSyncState::Parse(saved, source, records, why)) << why;
    EXPECT_EQ(source.printer, kSource.printer);
    EXPECT_EQ(source.device, kSource.device);
    // The adopted mark must reach the file, or the next load would take the copy for one made from
    // this printer.
    EXPECT_NE(saved.find("a.jpg\t1\t0\ta.jpg\t" + kDigestA + "\tadopted\n"), std::string::npos)
        << saved;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].adopted);
}

TEST_F(SyncStateFolder, StateOfAnotherPrinterIsRefused) {
    CSyncState state;
    state.SetSource(kSource);
    state.Records() = SampleRecords();
    ASSERT_TRUE(state.Save(m_folder));
    std::string why;
    CSyncState other;
    // Load compares box and printer address. The device is left empty here, as it is not known
    // before the printer answers.
    EXPECT_EQ(other.Load(m_folder, SyncSource{"SCAN01", "10.0.0.9", ""}, why),
              CSyncState::LoadResult::kOtherSource);
    EXPECT_TRUE(other.Records().empty());
    EXPECT_NE(why.find("of the printer printer.example:2121, not of 10.0.0.9"), std::string::npos)
        << why;
    // The same address with another device behind it.
    CSyncState again;
    // kExpected has an empty device and still loads; the device check is left to SameDevice.
    ASSERT_EQ(again.Load(m_folder, kExpected, why), CSyncState::LoadResult::kLoaded) << why;
    EXPECT_FALSE(again.SameDevice("ARKMFP-C1000 :ARKMFP 2.0"));
    EXPECT_FALSE(again.SameDevice(""));
    // Passes after two mismatches, so a failed comparison does not bind the state to the other
    // device. An empty device does not match a bound state either.
    EXPECT_TRUE(again.SameDevice(kSource.device));
}

// One record per document and per local file: two records naming one copy
// would let it vouch for a document never copied.
TEST(SyncStateTest, DuplicateRecordsAreRefused) {
    const std::string d = kDigestA;
    const std::pair<const char*, std::string> kCases[] = {
        {"two records name the document a.jpg",
         "a.jpg\t1\t0\ta.jpg\t" + d + "\tcopied\na.jpg\t2\t0\tb.jpg\t" + d + "\tcopied\n"},
        {"two records name the file a.jpg",
         "a.jpg\t1\t0\ta.jpg\t" + d + "\tcopied\nb.jpg\t1\t0\ta.jpg\t" + d + "\tremoved\n"},
    };
    for (const auto& [said, body] : kCases) {
        SyncSource source;
        std::vector<SyncRecord> records;
        std::string why;
        EXPECT_FALSE(CSyncState::Parse(WithChecksum(body), source, records, why)) << said;
        // The label doubles as the exact reason expected, so a refusal for some other cause fails
        // the test.
        EXPECT_EQ(why, said);
    }
}

TEST_F(SyncStateFolder, SavedStateLoadsForItsBoxOnly) {
    CSyncState state;
    state.SetSource(kSource);
    state.Records() = SampleRecords();
    ASSERT_TRUE(state.Save(m_folder));
    std::string why;
    CSyncState again;
    ASSERT_EQ(again.Load(m_folder, kExpected, why), CSyncState::LoadResult::kLoaded) << why;
    EXPECT_EQ(again.Records().size(), SampleRecords().size());
    // This local name belongs to the record marked removed: such a name stays known.
    EXPECT_TRUE(again.KnowsLocal("scan 50%.pdf"));
    CSyncState other;
    // Same printer but another box, so the box alone decides here. No records may be left behind
    // by the refused load, and the reason names the box that the state belongs to.
    EXPECT_EQ(other.Load(m_folder, SyncSource{"SCAN02", kSource.printer, ""}, why),
              CSyncState::LoadResult::kOtherSource);
    EXPECT_TRUE(other.Records().empty());
    EXPECT_NE(why.find("SCAN01"), std::string::npos) << why;
}

TEST_F(SyncStateFolder, MissingAndLinkedStates) {
    CSyncState state;
    std::string why;
    // No file is a result of its own, apart from kDamaged.
    EXPECT_EQ(state.Load(m_folder, kExpected, why), CSyncState::LoadResult::kMissing);
    // A state file that is a link is not followed.
    std::ofstream(m_folder + "/elsewhere") << CSyncState::Serialize(kSource, SampleRecords());
    // The link's target is a valid state for this very source and would load if it were followed,
    // so kDamaged can only come from the link itself.
    ASSERT_EQ(symlink((m_folder + "/elsewhere").c_str(), StatePath().c_str()), 0);
    EXPECT_EQ(state.Load(m_folder, kExpected, why), CSyncState::LoadResult::kDamaged);
}

// Number 1 leaves the name as it is. Higher numbers go before the last dot, so "a.b.pdf" with 10
// becomes "a.b (10).pdf". A name without a dot gets the number at its end, and so does ".hidden",
// whose leading dot does not begin an extension.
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
    // Compares the whole line, so the order of the keys and the absence of a line break at the end
    // are fixed as well. dry_run is left at its default and is still written.
    EXPECT_EQ(CSyncReport::JsonLine(event),
              "{\"action\":\"fetch\",\"name\":\"a.jpg\",\"file\":\"a (2).jpg\",\"size\":12,"
              "\"sha256\":\"" +
                  kDigestA + "\",\"dry_run\":false}");
}

} // namespace
