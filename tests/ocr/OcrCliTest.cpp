/*
 * Runs the ocr command of the command-line program as a user would, and checks its exit code, what
 * it prints and the files it leaves. Each test draws its scans with m_samples, hands their paths
 * to RunCli together with m_home, and looks for the drawn words in the PDFs through PdfText. Exit
 * code 0 stands for a run without complaint, 3 for an output with a page left unread, and 1 for an
 * input or a language refused.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include "CliRun.h"
#include "MfpServer.h"
#include "OcrSamples.h"

using namespace clirun;

namespace {

// A file poppler cannot open gives a null document and so empty text: a search for a word then
// fails without a crash.
std::string PdfText(const std::string& path) {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    std::string text;
    for (int i = 0; doc && i < doc->pages(); ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        const poppler::byte_array utf8 = page->text().to_utf8();
        text.append(utf8.begin(), utf8.end());
    }
    return text;
}

class OcrCliTest : public ::testing::Test {
protected:
    CTempDir m_home;
    COcrSamples m_samples;
};

TEST_F(OcrCliTest, ScansBecomeSearchableBesideThemOrInTheFolderNamed) {
    const std::string jpeg = m_samples.Jpeg("scan.jpg", "HARBOUR MEADOW");
    const std::string tiff = m_samples.TiffG4("fax.tif", {"WALRUS QUARTZ"});
    const std::string folder = m_home.Path() + "/out";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const Result r = RunCli(m_home, {"ocr", jpeg, tiff, "-o", folder, "--jobs", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // All of standard output is compared, so the lines must come in the order of the arguments
    // even with two jobs.
    EXPECT_EQ(r.out, "ocr\t" + jpeg + "\t" + folder + "/scan.pdf\t1 page, 1 recognised\n" +
                         "ocr\t" + tiff + "\t" + folder + "/fax.pdf\t1 page, 1 recognised\n");
    EXPECT_NE(PdfText(folder + "/scan.pdf").find("MEADOW"), std::string::npos);
    EXPECT_NE(PdfText(folder + "/fax.pdf").find("WALRUS"), std::string::npos);

    // What is there is another document, perhaps: it stays, the others go on.
    const std::string other = m_samples.Jpeg("other.jpg", "CABLE");
    const Result again = RunCli(m_home, {"ocr", jpeg, other, "-o", folder});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("scan.pdf exists already"), std::string::npos) << again.err;
    EXPECT_NE(PdfText(folder + "/other.pdf").find("CABLE"), std::string::npos);
}

TEST_F(OcrCliTest, PagesThatCannotBeReadAreNamedAndTheRestIsKept) {
    const std::string poster = m_samples.HugePdf("poster.pdf");
    const Result r = RunCli(m_home, {"ocr", poster});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(r.err,
              "arkleto-cli: warning: " + poster + ": page 1 keeps no text: it cannot be read\n");
    // The output is there in spite of exit code 3, and its name has .ocr in it because poster.pdf
    // is the input itself.
    EXPECT_EQ(access(m_samples.Path("poster.ocr.pdf").c_str(), F_OK), 0);
}

TEST_F(OcrCliTest, MissingTrainedDataNamesThePackageBeforeAnyWork) {
    const std::string jpeg = m_samples.Jpeg("scan.jpg", "HARBOUR");
    const Result r = RunCli(m_home, {"ocr", jpeg, "--ocr-lang", "eng+zzq"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("install the Debian package tesseract-ocr-zzq"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
    // Without -o the PDF would lie beside the JPEG, so that is where its absence is checked.
    EXPECT_NE(access(m_samples.Path("scan.pdf").c_str(), F_OK), 0);
}

} // namespace
