/*
 * Runs SlimdocConvert end to end on PDFs taken from the sample corpus or assembled in memory, then
 * judges the output with Poppler (does it open, how many pages) and qpdf (linearization, objects,
 * filters). The fixture gives each test its own folder and passes that same folder to the
 * converter as its temporary folder, so a listing of it also exposes stray files. Progress arrives
 * through a callback that fills a log and can ask for a stop. Failed and stopped conversions are
 * checked for their result code and for an existing destination that keeps its content.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <poppler-qt6.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "Corpus.h"
#include "PdfWriter.h"
#include "slimdoc/Slimdoc.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a comparison with non-empty content
// fails instead of throwing. Binary mode keeps the bytes exact.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Names only, without paths and in a set, so a listing can be compared with a literal whatever
// order the directory is read in. Subfolders count as entries too, but are not entered.
std::set<std::string> FolderContent(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Yields -1 both for a file Poppler cannot open and for one that is locked. Two unreadable files
// therefore compare equal, which is why callers also check for a positive or exact count.
int PopplerPageCount(const fs::path& path) {
    const auto document = Poppler::Document::load(QString::fromStdString(path.string()));
    return document && !document->isLocked() ? document->numPages() : -1;
}

// What the progress function saw; stopAt: the call (1-based) that asks to stop.
struct ProgressLog {
    // Zero means run to the end: RecordProgress compares this with the number of calls after
    // adding the current one, which is at least 1.
    int stopAt = 0;
    std::vector<int> done;
    std::vector<int> totals;
    bool otherThread = false;
    // Taken when the log is constructed, so a log has to be created on the thread that calls the
    // converter, or otherThread is set wrongly.
    std::thread::id caller = std::this_thread::get_id();
};

// Logs the call first and then compares the count, so stopAt is 1-based: with stopAt 3 the calls
// return 0, 0 and 1. A non-zero return is the request to stop.
int RecordProgress(int done, int total, void* user) {
    auto* log = static_cast<ProgressLog*>(user);
    log->done.push_back(done);
    log->totals.push_back(total);
    log->otherThread |= std::this_thread::get_id() != log->caller;
    return static_cast<int>(log->done.size()) == log->stopAt ? 1 : 0;
}

// Fails the running test for an unknown name or a sample that cannot be made, but still returns.
// EXPECT is used because the ASSERT macros need a function that returns void.
std::string SamplePdf(const char* name) {
    for (const CorpusFile& file : StandardCorpusFiles())
        if (std::string(file.name) == name) {
            std::vector<uint8_t> bytes;
            std::string error;
            EXPECT_TRUE(MakeCorpusFile(file, bytes, error)) << error;
            return std::string(bytes.begin(), bytes.end());
        }
    ADD_FAILURE() << "no sample " << name;
    return {};
}

// Pages with uncompressed content streams, and an object nothing refers to.
std::string PdfWithOrphan(const std::string& orphanText, int pageCount = 1) {
    // Object numbers are reserved before any content is set because the objects refer to each
    // other: the catalog and every page name the tree, and the tree names the pages.
    CPdfWriter writer;
    const int catalog = writer.Reserve();
    const int tree = writer.Reserve();
    // Two hundred nearly identical drawing commands per page give compression plenty to remove, so
    // the tests can demand a strictly smaller result.
    std::string drawing;
    for (int i = 0; i < 200; ++i)
        drawing += "0 g " + std::to_string(i) + " 10 1 1 re f\n";
    std::string kids;
    for (int i = 0; i < pageCount; ++i) {
        const int page = writer.Reserve();
        const int content = writer.Reserve();
        writer.SetObject(page, "<< /Type /Page /Parent " + std::to_string(tree) +
                                   " 0 R /MediaBox [0 0 612 792] /Contents " +
                                   std::to_string(content) + " 0 R >>");
        writer.SetStream(content, "", drawing);
        kids += std::to_string(page) + " 0 R ";
    }
    writer.SetObject(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
    writer.SetObject(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                               std::to_string(pageCount) + " >>");
    // Its number is put into neither the catalog, the tree nor a page. Adding a reference anywhere
    // would defeat the test that expects this stream to be dropped.
    const int orphan = writer.Reserve();
    writer.SetStream(orphan, "", orphanText);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(writer.Finish(catalog, 0, bytes, error)) << error;
    return std::string(bytes.begin(), bytes.end());
}

// A two-page PDF written byte by byte, with a classic cross-reference table
// and the trailer given.
std::string HandWrittenPdf(const std::string& trailer) {
    // Position decides the object number: the entry at index 0 becomes object 1, and the
    // references inside the strings rely on that. Each /Length of 18 is the exact byte count of
    // its drawing line, so editing the line means recounting.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length 18 >>\nstream\n0 g 10 10 20 20 re\nendstream",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>",
        "<< /Length 18 >>\nstream\n0 g 10 10 30 30 re\nendstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken just before the object is appended. The header line is 9 bytes long,
        // so object 1 starts at offset 9.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // Six objects give "0 7": the table also counts entry 0, the head of the free list, which is
    // written here as a fixed line.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char entry[32];
        // A classic table entry is exactly 20 bytes: ten digits, a space, five digits, a space,
        // the letter, a space and the newline. Offset 9 becomes "0000000009 00000 n ". Readers
        // find entries by multiplying, so the trailing space must stay.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    return pdf + "trailer\n" + trailer + "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

class SlimdocTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time, in one process
        // or several, out of each other's folders.
        m_folder = fs::temp_directory_path() /
                   ("slimdoc-test-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        // The overload with an error code does not throw for a folder that cannot be removed, so
        // cleanup does not fail a test that passed.
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    // Without a log both the callback and its user pointer are null, since RecordProgress
    // dereferences the pointer unchecked.
    int Convert(const fs::path& source, const fs::path& destination, ProgressLog* log = nullptr) {
        return SlimdocConvert(source.c_str(), destination.c_str(), m_folder.c_str(),
                              log ? RecordProgress : nullptr, log);
    }

    fs::path m_folder;
};

TEST_F(SlimdocTest, SampleDocumentsConvertAndGetNoLarger) {
    for (const char* name :
         {"Meeting notes.pdf", "Quarterly_report_2005_final.pdf", "Photo album.pdf"}) {
        SCOPED_TRACE(name);
        const fs::path source = m_folder / name;
        const fs::path destination = m_folder / "out.pdf";
        WriteAll(source, SamplePdf(name));
        ProgressLog log;
        // ASSERT rather than EXPECT, because the checks below read the destination, and
        // fs::file_size throws when the file is missing.
        ASSERT_EQ(Convert(source, destination, &log), SLIMDOC_OK);

        EXPECT_EQ(PopplerPageCount(destination), PopplerPageCount(source));
        // Needed beside the comparison above, which would also hold if neither file could be
        // opened and both counts were -1.
        EXPECT_GT(PopplerPageCount(destination), 0);
        EXPECT_LE(fs::file_size(destination), fs::file_size(source));
        // The dictionary of an object stream is itself stored in plain text, so a search of the
        // raw bytes is enough to show that objects were packed into such streams.
        EXPECT_NE(ReadAll(destination).find("/ObjStm"), std::string::npos);
        // Nothing but the source and the result in the folder.
        EXPECT_EQ(FolderContent(m_folder), (std::set<std::string>{name, "out.pdf"}));

        ASSERT_FALSE(log.done.empty());
        EXPECT_EQ(log.done.front(), 0);
        EXPECT_EQ(log.done.back(), 100);
        // Sorted allows repeats: 0, 10, 10, 100 passes, while a step back does not.
        EXPECT_TRUE(std::is_sorted(log.done.begin(), log.done.end()));
        EXPECT_TRUE(std::all_of(log.totals.begin(), log.totals.end(),
                                [](int total) { return total == 100; }));
        EXPECT_FALSE(log.otherThread);
        // Both files go before the next sample, because the folder listing above expects exactly
        // one source and one result.
        fs::remove(source);
        fs::remove(destination);
    }
}

TEST_F(SlimdocTest, LargerDocumentsComeOutLinearized) {
    const fs::path source = m_folder / "many.pdf";
    const fs::path destination = m_folder / "out.pdf";
    // Forty pages, each with its own uncompressed content stream, make the source large enough for
    // the linearized form this test expects.
    WriteAll(source, PdfWithOrphan("unused", 40));
    ASSERT_EQ(Convert(source, destination), SLIMDOC_OK);
    EXPECT_LT(fs::file_size(destination), fs::file_size(source));
    EXPECT_EQ(PopplerPageCount(destination), 40);
    QPDF result;
    result.setSuppressWarnings(true);
    result.processFile(destination.c_str());
    EXPECT_TRUE(result.isLinearized());
    // isLinearized looks for the linearization dictionary, whereas this call checks the
    // linearization data against the file.
    EXPECT_TRUE(result.checkLinearization());
}

TEST_F(SlimdocTest, DropsUnreferencedObjectsAndCompressesStreams) {
    const std::string orphanText = "ORPHANED-OBJECT " + std::string(4000, 'x');
    const fs::path source = m_folder / "orphan.pdf";
    const fs::path destination = m_folder / "out.pdf";
    WriteAll(source, PdfWithOrphan(orphanText));
    ASSERT_EQ(Convert(source, destination), SLIMDOC_OK);
    EXPECT_LT(fs::file_size(destination), fs::file_size(source));

    QPDF result;
    result.processFile(destination.c_str());
    // Goes through the objects of the file instead of walking from the catalog, since a leftover
    // orphan could not be reached from there.
    for (QPDFObjectHandle object : result.getAllObjects())
        if (object.isStream()) {
            // The streams are decoded before the comparison, otherwise an orphan that had been
            // kept but compressed would go unnoticed.
            const auto data = object.getStreamData(qpdf_dl_generalized);
            EXPECT_NE(
                std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
                orphanText);
        }
    auto pages = QPDFPageDocumentHelper(result).getAllPages();
    // Guards the access to pages[0] below.
    ASSERT_EQ(pages.size(), 1u);
    QPDFObjectHandle contents = pages[0].getObjectHandle().getKey("/Contents");
    ASSERT_TRUE(contents.isStream());
    EXPECT_EQ(contents.getDict().getKey("/Filter").unparse(), "/FlateDecode");
}

TEST_F(SlimdocTest, ConvertsInPlaceAndAcrossFileSystems) {
    const fs::path source = m_folder / "report.pdf";
    WriteAll(source, SamplePdf("Quarterly_report_2005_final.pdf"));
    // Source and destination are the same path, so the result has to replace a file that was also
    // the input. The listing afterwards shows that no temporary file remained beside it.
    ASSERT_EQ(Convert(source, source), SLIMDOC_OK);
    EXPECT_EQ(PopplerPageCount(source), 3);
    EXPECT_EQ(FolderContent(m_folder), (std::set<std::string>{"report.pdf"}));

    // The temporary file lives beside the destination, never in tempFolder,
    // so a destination on another file system is reached by a plain rename.
    const fs::path shm = "/dev/shm";
    if (!fs::is_directory(shm))
        GTEST_SKIP() << "no /dev/shm";
    const fs::path other = shm / ("slimdoc-test-" + std::to_string(::getpid()));
    fs::create_directories(other);
    // The result, page count and listing are collected first and checked after the removal, so the
    // folder outside m_folder is gone before an expectation can fail.
    const int result = Convert(source, other / "moved.pdf");
    const int pages = PopplerPageCount(other / "moved.pdf");
    const auto content = FolderContent(other);
    fs::remove_all(other);
    EXPECT_EQ(result, SLIMDOC_OK);
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(content, (std::set<std::string>{"moved.pdf"}));
}

TEST_F(SlimdocTest, StopLeavesNothingBehind) {
    const fs::path source = m_folder / "album.pdf";
    WriteAll(source, SamplePdf("Photo album.pdf"));
    // This run has stopAt 0 and goes to the end; it measures how many progress calls the document
    // causes. The stops below assume that later runs make the same number.
    ProgressLog full;
    ASSERT_EQ(Convert(source, m_folder / "probe.pdf", &full), SLIMDOC_OK);
    fs::remove(m_folder / "probe.pdf");
    const int calls = static_cast<int>(full.done.size());
    // Keeps the stop points usable: with 9 calls they are 1, 4 and 9, but with a single call calls
    // / 2 would be 0, which means no stop at all.
    ASSERT_GE(calls, 3);

    // Before any work, midway through writing, and at the very last report.
    for (int stopAt : {1, calls / 2, calls}) {
        SCOPED_TRACE(stopAt);
        ProgressLog log;
        log.stopAt = stopAt;
        EXPECT_EQ(Convert(source, m_folder / "out.pdf", &log), SLIMDOC_STOPPED);
        // The log ends with the call that asked to stop, so the converter must not report again
        // after a non-zero return.
        EXPECT_EQ(static_cast<int>(log.done.size()), stopAt);
        EXPECT_EQ(FolderContent(m_folder), (std::set<std::string>{"album.pdf"}));
    }
    // An existing destination stays as it was.
    WriteAll(m_folder / "out.pdf", "previous content");
    ProgressLog log;
    log.stopAt = calls / 2;
    EXPECT_EQ(Convert(source, m_folder / "out.pdf", &log), SLIMDOC_STOPPED);
    EXPECT_EQ(ReadAll(m_folder / "out.pdf"), "previous content");
    EXPECT_EQ(FolderContent(m_folder), (std::set<std::string>{"album.pdf", "out.pdf"}));
}

TEST_F(SlimdocTest, FailuresKeepTheDestinationAndLeaveNoFile) {
    const std::string valid = SamplePdf("Meeting notes.pdf");
    WriteAll(m_folder / "valid.pdf", valid);
    WriteAll(m_folder / "garbage.pdf", "no PDF here, only words and more words\n");
    WriteAll(m_folder / "empty.pdf", "");
    {
        QPDF plain;
        plain.processMemoryFile("plain", valid.data(), valid.size());
        // The writer keeps the name's pointer (its /ID is made from it), so
        // the name must outlive the writer.
        const std::string locked = (m_folder / "locked.pdf").string();
        QPDFWriter writer(plain, locked.c_str());
        // The user password is not empty, so the file cannot be opened without one, which is what
        // the password case needs.
        writer.setR6EncryptionParameters("secret", "owner", true, true, true, true, true, true,
                                         qpdf_r3p_full, true);
        writer.write();
    }
    // A folder with a PDF name serves twice below: as a source that cannot be read as a file and
    // as a destination that cannot be replaced by one.
    fs::create_directories(m_folder / "folder.pdf");
    WriteAll(m_folder / "keep.pdf", "keep me");
    // Taken after the inputs are in place. Every case is compared with this one listing, so a case
    // that left a file would make the later ones fail too.
    const std::set<std::string> before = FolderContent(m_folder);

    const std::string folder = m_folder.string();
    struct Case {
        const char* name;
        std::string source;
        std::string destination;
        int expected;
    };
    // The cases with a bad source aim at keep.pdf, which shows that an existing destination
    // survives. The cases with a bad destination use the valid source, so the source cannot be the
    // cause of the error.
    const Case cases[] = {
        {"garbage", folder + "/garbage.pdf", folder + "/keep.pdf", SLIMDOC_ERROR_SOURCE_DAMAGED},
        {"empty file", folder + "/empty.pdf", folder + "/keep.pdf", SLIMDOC_ERROR_SOURCE_DAMAGED},
        {"needs a password", folder + "/locked.pdf", folder + "/keep.pdf", SLIMDOC_ERROR_PASSWORD},
        {"missing source", folder + "/missing.pdf", folder + "/keep.pdf",
         SLIMDOC_ERROR_SOURCE_READ},
        {"source is a folder", folder + "/folder.pdf", folder + "/keep.pdf",
         SLIMDOC_ERROR_SOURCE_READ},
        {"empty source path", "", folder + "/keep.pdf", SLIMDOC_ERROR_ARGUMENT},
        {"empty destination path", folder + "/valid.pdf", "", SLIMDOC_ERROR_ARGUMENT},
        {"destination folder missing", folder + "/valid.pdf", folder + "/none/out.pdf",
         SLIMDOC_ERROR_CREATE},
        {"destination is a folder", folder + "/valid.pdf", folder + "/folder.pdf",
         SLIMDOC_ERROR_REPLACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SlimdocConvert(c.source.c_str(), c.destination.c_str(), folder.c_str(), nullptr,
                                 nullptr),
                  c.expected);
        EXPECT_EQ(FolderContent(m_folder), before);
        EXPECT_EQ(ReadAll(m_folder / "keep.pdf"), "keep me");
    }
    const std::string source = folder + "/valid.pdf";
    const std::string destination = folder + "/out.pdf";
    // Convert takes its pointers from fs::path and cannot pass null for a path, so these calls go
    // to the function directly, with one null path at a time.
    EXPECT_EQ(SlimdocConvert(nullptr, destination.c_str(), folder.c_str(), nullptr, nullptr),
              SLIMDOC_ERROR_ARGUMENT);
    EXPECT_EQ(SlimdocConvert(source.c_str(), nullptr, folder.c_str(), nullptr, nullptr),
              SLIMDOC_ERROR_ARGUMENT);
    EXPECT_EQ(SlimdocConvert(source.c_str(), destination.c_str(), nullptr, nullptr, nullptr),
              SLIMDOC_ERROR_ARGUMENT);
    EXPECT_EQ(FolderContent(m_folder), before);
}

// A source whose trailer lacks /Size is read by qpdf with a warning, but what
// it writes from it no reader can open: the conversion fails and the
// destination stays as it was; with /Size the same document converts.
TEST_F(SlimdocTest, AResultThatCannotBeReadBackIsNoConversion) {
    struct Case {
        const char* name;
        const char* trailer;
        int expected;
    };
    // The two trailers differ only in /Size, which is 7 for six objects plus entry 0, so a
    // different outcome can only come from that key.
    const Case cases[] = {
        {"trailer with /Size", "<< /Size 7 /Root 1 0 R >>", SLIMDOC_OK},
        {"trailer without /Size", "<< /Root 1 0 R >>", SLIMDOC_ERROR_SOURCE_DAMAGED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = m_folder / "hand.pdf";
        const fs::path destination = m_folder / "out.pdf";
        WriteAll(source, HandWrittenPdf(c.trailer));
        // Poppler opens both sources with two pages, so the failing case is not simply a file that
        // no reader accepts.
        ASSERT_EQ(PopplerPageCount(source), 2);
        // Written for both cases: success must replace this text and failure must leave it
        // untouched.
        WriteAll(destination, "previous content");
        ProgressLog log;
        EXPECT_EQ(Convert(source, destination, &log), c.expected);
        EXPECT_EQ(FolderContent(m_folder), (std::set<std::string>{"hand.pdf", "out.pdf"}));
        if (c.expected == SLIMDOC_OK) {
            EXPECT_EQ(PopplerPageCount(destination), 2);
        } else {
            EXPECT_EQ(ReadAll(destination), "previous content");
        }
        fs::remove(destination);
    }
}

} // namespace
