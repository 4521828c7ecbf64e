/*
 * Follows a message from the setters, through the pending message, to the presenter that shows it,
 * and checks the resource library that supplies texts, pictures and the version. The presenter,
 * the pending message and the active library are state shared by the whole process. The fixture
 * therefore resets the first two around each of its tests, while a test that depends on the
 * library either creates a CActiveResources first or clears the active library itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TestSupport.h"
#include "util/MessagePresenter.h"
#include "util/MessageReport.h"
#include "util/ResourceLibrary.h"
#include "util/StderrPresenter.h"
#include "util/VersionReader.h"

namespace {

struct Shown {
    std::string caption;
    std::string text;
    uint32_t style;
};

// Stands in for the user: it keeps a copy of what would have been shown and returns the button
// held in answer, which a test sets before it asks. The size of shown tells whether a call reached
// the presenter at all.
class CRecordingPresenter : public IMessagePresenter {
public:
    int Present(const std::string& caption, const std::string& text, uint32_t style) override {
        shown.push_back({caption, text, style});
        return answer;
    }
    std::vector<Shown> shown;
    int answer = kButtonOk;
};

// The presenter is installed by address, so TearDown withdraws it before the fixture and its
// member are destroyed. The pending message outlives a test and is cleared here so that no code or
// text carries over from an earlier one.
class MessageReport : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessagePresenter(&presenter);
        PendingMessage().Clear();
    }
    void TearDown() override { SetMessagePresenter(nullptr); }
    CRecordingPresenter presenter;
};

TEST(FormatMessageText, CodeAfterTheText) {
    // Codes are padded with zeros to three digits, so 5 becomes (005), while longer ones such as
    // 1401 stay whole. Code 0 adds no suffix.
    const std::tuple<uint32_t, const char*, const char*> cases[] = {
        {5, "Failed.", "Failed. (005)"},
        {1401, "Failed.", "Failed. (1401)"},
        {0, "Failed.", "Failed."},
        {20005, "Late.", "Late. (20005)"},
    };
    for (const auto& [code, text, expected] : cases)
        EXPECT_EQ(FormatMessageText(CErrorInfo(code, text, 0x10)), expected);
}

// A cleared message has style 0x40, not 0, so code that tests for an empty message must not go by
// the style.
TEST(ErrorInfo, ClearedStateAndSetters) {
    CErrorInfo info(7, "x", 0x10);
    info.Clear();
    EXPECT_EQ(info.Code(), 0u);
    EXPECT_EQ(info.Text(), "");
    EXPECT_EQ(info.Style(), 0x40u);
    // A null text is stored as an empty one and the code is still taken, unlike SetMessage, which
    // refuses a null text.
    info.Set(9, nullptr, 0x30);
    EXPECT_EQ(info.Code(), 9u);
    EXPECT_EQ(info.Text(), "");
    // Without a library, SetId changes nothing.
    SetActiveResourceLibrary(nullptr);
    EXPECT_FALSE(info.SetId(604, 2162, 0x10));
    EXPECT_EQ(info.Code(), 9u);
    EXPECT_EQ(info.Style(), 0x30u);
}

TEST_F(MessageReport, CaptionBeforeTheLibraryLoads) {
    // An earlier test in the same process may have left a library active; without one the caption
    // has to come from a built-in text.
    SetActiveResourceLibrary(nullptr);
    ASSERT_TRUE(SetMessage(119, "Resource library name is invalid.", 0x10));
    EXPECT_EQ(ShowMessage(), kButtonOk);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].caption, "Ark Toolkit");
    EXPECT_EQ(presenter.shown[0].text, "Resource library name is invalid. (119)");
    EXPECT_EQ(presenter.shown[0].style, 0x10u);
    // ShowMessage leaves the pending message as it was.
    EXPECT_EQ(PendingMessage().Code(), 119u);
}

TEST_F(MessageReport, SettersAndReports) {
    CActiveResources resources;
    ASSERT_TRUE(resources.Loaded());
    EXPECT_FALSE(SetMessage(1, nullptr, 0x10));
    EXPECT_EQ(PendingMessage().Code(), 0u);
    EXPECT_EQ(PendingMessage().Style(), 0x40u);

    ASSERT_TRUE(SetMessageId(604, 2162, 0x10));
    EXPECT_EQ(PendingMessage().Text(), LoadText(2162));
    // The return value is the presenter's button, and the text from the library gets its code
    // appended just as a literal text does.
    EXPECT_EQ(ReportMessageId(250, 2150, 0x40), kButtonOk);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].caption, LoadText(57344));
    EXPECT_EQ(presenter.shown[0].text, LoadText(2150) + " (250)");

    // A missing ID shows nothing and leaves the pending message cleared.
    EXPECT_EQ(ReportMessageId(1, 9999, 0x10), 0);
    EXPECT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(PendingMessage().Code(), 0u);
    // The 0 comes from the report itself, as the presenter would have answered kButtonOk; the
    // unchanged count confirms that nothing was shown.
    EXPECT_EQ(ReportMessage(3, nullptr, 0x10), 0);
    EXPECT_EQ(presenter.shown.size(), 1u);

    // CopyMessage takes over an error filled in elsewhere, so that a later ShowMessage can present
    // it.
    CErrorInfo lower(611, "greeting", 0x40);
    CopyMessage(lower);
    EXPECT_EQ(PendingMessage().Code(), 611u);
    EXPECT_EQ(PendingMessage().Text(), "greeting");
}

// A question is shown without a code suffix, and the presenter's answer is passed back unchanged.
// With a missing text the result is 0 although the presenter is set to cancel, so callers must
// treat 0 as not asked.
TEST_F(MessageReport, AskTextReturnsTheButton) {
    CActiveResources resources;
    presenter.answer = kButtonCancel;
    EXPECT_EQ(AskText(2111, 0x21), kButtonCancel);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].caption, "Ark Toolkit");
    EXPECT_EQ(presenter.shown[0].text, LoadText(2111));
    EXPECT_EQ(presenter.shown[0].style, 0x21u);
    EXPECT_EQ(AskText(9999, 0x21), 0);
    EXPECT_EQ(presenter.shown.size(), 1u);
}

// With nobody to ask, questions get the declining button: cancel for style 0x21, no for 0x124.
// After SetQuestionAnswer(true), style 0x24 is answered with yes.
TEST(StderrPresenter, WritesAndRefusesQuestions) {
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    CStderrPresenter presenter(stream);
    EXPECT_EQ(presenter.Present("Ark Toolkit", "Done. (005)", 0x40), kButtonOk);
    EXPECT_EQ(presenter.Present("Ark Toolkit", "Go on?", 0x21), kButtonCancel);
    EXPECT_EQ(presenter.Present("Ark Toolkit", "Sure?", 0x124), kButtonNo);
    presenter.SetQuestionAnswer(true);
    EXPECT_EQ(presenter.Present("Ark Toolkit", "Sure?", 0x24), kButtonYes);
    // A stream open for both writing and reading needs a reposition between the two; this also
    // returns to the first message, the one line compared.
    std::rewind(stream);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
    EXPECT_STREQ(line, "Ark Toolkit: note: Done. (005)\n");
    std::fclose(stream);
}

// Every string ID the program uses has an English text.
TEST(ResourceLibrary, EveryStringIdHasAText) {
    CResourceLibrary library;
    ASSERT_TRUE(library.Load(CActiveResources::LibraryPath()));
    // The list is kept by hand, so an ID newly used by the program has to be added here to be
    // checked.
    std::vector<unsigned> ids = {
        2000, 2003, 2004, 2005, 2006, 2008, 2009, 2010, 2011, 2050, 2051, 2052, 2080, 2150, 2151,
        2153, 2154, 2155, 2156, 2157, 2158, 2159, 2160, 2162, 2163, 2165, 2166, 2167, 2168, 2169,
        2170, 2171, 2172, 2201, 2203, 2204, 2300, 2301, 2303, 2304, 2306, 2307, 2308, 2309, 2310,
        2350, 2400, 2401, 2402, 2404, 2405, 2406, 2407, 2409, 2411, 2412, 2413, 2414, 2600, 2601,
        2602, 3000, 3100, 3101, 3102, 5001, 5002, 5021, 5022, 5170, 5171, 5180, 5181, 57344};
    for (unsigned id = 2100; id <= 2111; ++id)
        ids.push_back(id);
    for (unsigned id = 2353; id <= 2365; ++id)
        ids.push_back(id);
    for (unsigned id = 2550; id <= 2553; ++id)
        ids.push_back(id);
    for (unsigned id = 5100; id <= 5103; ++id)
        ids.push_back(id);
    for (unsigned id = 5150; id <= 5155; ++id)
        ids.push_back(id);
    for (unsigned id : ids) {
        // Declared inside the loop so that the text of the previous ID cannot satisfy the check
        // for the next one.
        std::string text;
        EXPECT_TRUE(library.GetText(id, text)) << id;
        EXPECT_FALSE(text.empty()) << id;
    }
    std::string text;
    ASSERT_TRUE(library.GetText(3000, text));
    EXPECT_EQ(text, "YMD");
    ASSERT_TRUE(library.GetText(57344, text));
    EXPECT_EQ(text, "Ark Toolkit");
    EXPECT_FALSE(library.GetText(1, text));
}

TEST(ResourceLibrary, FormatTextsTakeTheirArguments) {
    CActiveResources resources;
    ASSERT_TRUE(resources.Loaded());
    // Just the argument is searched for, so the wording may change as long as the placeholder
    // stays.
    EXPECT_NE(FormatText(2103, 16).find("16"), std::string::npos);
    EXPECT_NE(FormatText(2106, 32).find("32"), std::string::npos);
    EXPECT_NE(FormatText(2304, 26).find("26"), std::string::npos);
    EXPECT_NE(FormatText(2551, 128).find("128"), std::string::npos);
    EXPECT_NE(FormatText(2306, "scan.pdf").find("scan.pdf"), std::string::npos);
    EXPECT_NE(FormatText(2353, "scan.pdf").find("scan.pdf"), std::string::npos);
    EXPECT_NE(FormatText(2404, "scan.pdf").find("scan.pdf"), std::string::npos);
    EXPECT_NE(FormatText(2601, "Report").find("Report"), std::string::npos);
    // LoadText leaves placeholders in place; filling them is left to FormatText.
    EXPECT_NE(LoadText(2108).find("%1"), std::string::npos);
    EXPECT_EQ(FormatText(9999, 1), "");
}

TEST(ResourceLibrary, PicturesAndVersion) {
    CActiveResources resources;
    ASSERT_TRUE(resources.Loaded());
    const void* data = nullptr;
    std::size_t size = 0;
    for (uint32_t id : {160u, 161u}) {
        ASSERT_TRUE(FindLibraryResource(id, kResourceBitmap, &data, &size)) << id;
        // The size is asserted before the bytes are compared, so memcmp cannot read past the
        // resource. A bitmap file has 54 bytes of headers, 14 plus 40, hence more than that must
        // be present.
        ASSERT_GT(size, 54u);
        EXPECT_EQ(std::memcmp(data, "BM", 2), 0);
    }
    for (uint32_t id : {128u, 170u, 171u, 183u}) {
        ASSERT_TRUE(FindLibraryResource(id, kResourceIcon, &data, &size)) << id;
        ASSERT_GT(size, 8u);
        EXPECT_EQ(std::memcmp(data, "\x89PNG\r\n\x1a\n", 8), 0);
    }
    // 161 exists as a bitmap, so this shows that a lookup matches type and ID together.
    EXPECT_FALSE(FindLibraryResource(161, kResourceIcon));
    EXPECT_FALSE(FindLibraryResource(999, kResourceBitmap));

    const CResourceLibrary* library = GetActiveResourceLibrary();
    ASSERT_NE(library, nullptr);
    std::string fileVersion;
    ASSERT_TRUE(GetVersionString(CActiveResources::LibraryPath(), "ProductVersion", fileVersion));
    EXPECT_EQ(fileVersion, library->GetProductVersion());
    // Starts non-empty to show that a missing key overwrites the output. The call still returns
    // true, so a caller has to look at the text to notice the absence.
    std::string missing = "x";
    EXPECT_TRUE(GetVersionString(CActiveResources::LibraryPath(), "NoSuchKey", missing));
    EXPECT_EQ(missing, "");
}

TEST(ResourceLibrary, NoLibraryNoLookups) {
    SetActiveResourceLibrary(nullptr);
    EXPECT_EQ(LoadText(2160), "");
    EXPECT_FALSE(FindLibraryResource(160, kResourceBitmap));
    CResourceLibrary library;
    EXPECT_FALSE(library.Load("/nonexistent/libarkres.so"));
    // This path exists but is no shared library, so loading fails for a different reason than
    // above.
    EXPECT_FALSE(library.Load("/proc/self/status"));
    EXPECT_FALSE(library.IsLoaded());
    library.Unload();
    library.Unload(); // twice is harmless
}

} // namespace
