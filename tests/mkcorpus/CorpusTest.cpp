/*
 * Reads the generated sample corpus back with libjpeg, libtiff and qpdf and compares what they
 * find with the table from StandardCorpusFiles. CorpusTest writes the corpus once for its whole
 * suite and shares the folder through static members, so its tests must only read it. The
 * remaining corpus and program tests write into folders of their own. Snapshot turns a folder into
 * a map of paths and bytes, which shows whether two runs, or the library and the mkcorpus program,
 * wrote the same files.
 */
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>

#include "Corpus.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder under the temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset; otherwise the folder would be made directly under the
        // root.
        std::string templ = std::string(base && *base ? base : "/tmp") + "/mkcorpus-XXXXXX";
        // mkdtemp writes the final name over the X characters, so it needs a writable buffer with
        // its own terminating zero. If it fails, m_path stays empty.
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) {
            m_path = buf.data();
        }
    }
    ~TempDir() {
        std::error_code ec;
        // The form with an error code does not throw when something cannot be removed, which
        // matters inside a destructor.
        fs::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// A file that cannot be opened gives an empty vector, just like an empty file, so callers that
// care also check a size or the content.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every regular file under root: relative path -> bytes.
std::map<std::string, std::vector<uint8_t>> Snapshot(const std::string& root) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // Folders leave no entry, so a comparison of two snapshots does not notice a missing empty
        // box.
        if (e.is_regular_file()) {
            // Paths relative to root let two different folders compare equal. The map keeps them
            // sorted, which ManyFilesTakeTheGivenExtensionsInTurn relies on.
            files[fs::relative(e.path(), root).string()] = ReadBytes(e.path());
        }
    }
    return files;
}

// Whole seconds only. The -1 for a failed stat cannot pass for a corpus file's time, as those are
// checked to start in 2004.
int64_t MTime(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return -1;
    }
    return st.st_mtim.tv_sec;
}

struct JpegInfo {
    // Becomes 1 only after a full decode without warnings; the other fields mean little until
    // then.
    int ok = 0;
    int width = 0, height = 0, components = 0, densityX = 0;
};

struct JpegErr {
    // Must stay the first member: libjpeg holds a pointer to pub, and JpegJump casts it back to
    // the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg does not expect error_exit to return, and its default handler ends the process. Jumping
// back to DecodeJpeg turns a bad file into a failed check instead.
void JpegJump(j_common_ptr c) {
    std::longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1);
}

// Decodes every scanline: a file that only has a readable header fails.
JpegInfo DecodeJpeg(const std::vector<uint8_t>& bytes) {
    JpegInfo info;
    jpeg_decompress_struct cinfo{};
    JpegErr err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegJump;
    JSAMPARRAY row = nullptr;
    // Returns 0 when first called and 1 when JpegJump comes back here. It must be set before the
    // first libjpeg call that can fail, or the jump would have no valid target.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        info.ok = 0;
        return info;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // Comes after jpeg_start_decompress because the output width is only settled there. The row
    // belongs to the image pool, so destroying cinfo frees it on the error path too.
    row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                     cinfo.output_width * cinfo.output_components, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        jpeg_read_scanlines(&cinfo, row, 1);
    }
    info.width = static_cast<int>(cinfo.image_width);
    info.height = static_cast<int>(cinfo.image_height);
    info.components = cinfo.num_components;
    // Unit 1 is dots per inch. Any other unit is reported as 0, so it cannot match a dpi by
    // accident.
    info.densityX = cinfo.density_unit == 1 ? cinfo.X_density : 0;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // libjpeg carries on over damaged data with only a warning, for instance when a file ends
    // early. Counting warnings makes such a file fail even though all its rows were delivered.
    info.ok = err.pub.num_warnings == 0 ? 1 : 0;
    return info;
}

// Counts the operators of a content stream.
class OperatorCounter : public QPDFObjectHandle::ParserCallbacks {
public:
    void handleObject(QPDFObjectHandle obj) override {
        // The parser hands over operands as well. In "10 20 m" only the m is counted.
        if (obj.isOperator()) {
            ++operators;
        }
    }
    // Shows that the parser got to the end of the content and did not stop part of the way.
    void handleEOF() override { ended = true; }
    int operators = 0;
    bool ended = false;
};

class CorpusTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The result is only stored here, and SetUp
    // reports it.
    static void SetUpTestSuite() {
        s_dir = new TempDir;
        std::string error;
        s_written = WriteStandardCorpus(s_dir->Path(), error);
        s_error = error;
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    // A failed assertion here keeps the test body from running, so after a failed write each test
    // shows the writer's message instead of a string of missing files.
    void SetUp() override { ASSERT_EQ(s_written, 1) << s_error; }
    static fs::path PathOf(const CorpusFile& f) { return fs::path(s_dir->Path()) / f.box / f.name; }

    // Static because googletest makes a new CorpusTest object for each test, while the folder has
    // to last for the whole suite.
    static TempDir* s_dir;
    static int s_written;
    static std::string s_error;
};

TempDir* CorpusTest::s_dir = nullptr;
int CorpusTest::s_written = 0;
std::string CorpusTest::s_error;

TEST_F(CorpusTest, HoldsTheBoxesAndEdgeCaseFilesTestsRelyOn) {
    std::set<std::string> boxes;
    for (const auto& e : fs::directory_iterator(s_dir->Path())) {
        EXPECT_TRUE(e.is_directory()) << e.path();
        boxes.insert(e.path().filename().string());
    }
    // Comparing whole sets catches an extra box as well as a missing one. EMPTY holds no files, so
    // the loop over the file table would not show whether it exists.
    EXPECT_EQ(boxes, (std::set<std::string>{"EMPTY", "PUBLIC", "SCAN01", "SCAN02"}));
    EXPECT_TRUE(fs::is_empty(fs::path(s_dir->Path()) / "EMPTY"));

    // Each flag needs just one matching file in the table. They are gathered with |= so that a
    // later file cannot clear what an earlier one has set.
    bool zeroByte = false, withSpace = false, text = false, name31 = false;
    bool multiTiff = false, multiPdf = false, imagePdf = false, greyJpeg = false, a4Jpeg = false;
    for (const CorpusFile& f : StandardCorpusFiles()) {
        const std::string name = f.name;
        EXPECT_TRUE(IsValidCorpusFileName(name)) << name;
        EXPECT_TRUE(IsValidCorpusBoxName(f.box)) << f.box;
        zeroByte |= fs::file_size(PathOf(f)) == 0;
        withSpace |= name.find(' ') != std::string::npos;
        text |= name.ends_with(".txt");
        // 31 characters is the longest name allowed; NameRules shows 32 being refused.
        name31 |= name.size() == 31;
        multiTiff |= f.kind == CorpusKind::Tiff && f.pages > 1;
        multiPdf |= f.kind == CorpusKind::Pdf && f.pages > 1;
        imagePdf |= f.kind == CorpusKind::Pdf && f.variant == 1;
        greyJpeg |= f.kind == CorpusKind::Jpeg && f.components == 1;
        a4Jpeg |= f.kind == CorpusKind::Jpeg && f.width == 2480 && f.height == 3508 &&
                  f.components == 3 && f.dpi == 300;
    }
    EXPECT_TRUE(zeroByte && withSpace && text && name31);
    EXPECT_TRUE(multiTiff && multiPdf && imagePdf && greyJpeg && a4Jpeg);
}

TEST_F(CorpusTest, FilesAndBoxesCarryTheirFixedTimes) {
    for (const CorpusFile& f : StandardCorpusFiles()) {
        EXPECT_EQ(MTime(PathOf(f)), f.mtime) << f.name;
        EXPECT_GE(f.mtime, 1072915200) << f.name; // 2004-01-01
        EXPECT_LT(f.mtime, 1167609600) << f.name; // 2007-01-01
    }
    for (const CorpusBox& b : StandardCorpusBoxes()) {
        // Creating a file changes the time of the folder that holds it, so this holds only if a
        // box gets its time after its last file is written.
        EXPECT_EQ(MTime(fs::path(s_dir->Path()) / b.name), b.mtime) << b.name;
    }
}

TEST_F(CorpusTest, EveryJpegDecodesWithItsSizeAndComponents) {
    for (const CorpusFile& f : StandardCorpusFiles()) {
        if (f.kind != CorpusKind::Jpeg) {
            continue;
        }
        const JpegInfo info = DecodeJpeg(ReadBytes(PathOf(f)));
        EXPECT_EQ(info.ok, 1) << f.name;
        EXPECT_EQ(info.width, f.width) << f.name;
        EXPECT_EQ(info.height, f.height) << f.name;
        EXPECT_EQ(info.components, f.components) << f.name;
        EXPECT_EQ(info.densityX, f.dpi) << f.name;
    }
}

TEST_F(CorpusTest, EveryTiffIsOneBitGroup4WithItsPages) {
    for (const CorpusFile& f : StandardCorpusFiles()) {
        if (f.kind != CorpusKind::Tiff) {
            continue;
        }
        TIFF* tif = TIFFOpen(PathOf(f).c_str(), "r");
        ASSERT_NE(tif, nullptr) << f.name;
        EXPECT_EQ(TIFFNumberOfDirectories(tif), f.pages) << f.name;
        int page = 0;
        // TIFFOpen has already read the first directory, so the body runs before TIFFReadDirectory
        // moves on. That call returns 0 after the last page.
        do {
            uint32_t w = 0, h = 0;
            // TIFFGetField leaves the variable alone when a tag is absent. Starting photometric at
            // 99 makes a missing tag fail, where 0 would pass for white is zero.
            uint16_t bits = 0, spp = 0, compression = 0, photometric = 99;
            TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
            TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
            TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
            TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
            TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
            TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
            EXPECT_EQ(w, static_cast<uint32_t>(f.width)) << f.name << " page " << page;
            EXPECT_EQ(h, static_cast<uint32_t>(f.height)) << f.name << " page " << page;
            EXPECT_EQ(bits, 1) << f.name;
            EXPECT_EQ(spp, 1) << f.name;
            EXPECT_EQ(compression, COMPRESSION_CCITTFAX4) << f.name;
            EXPECT_EQ(photometric, f.variant == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK)
                << f.name;
            // The G4 data itself must decode, not only the tags.
            std::vector<uint8_t> line(TIFFScanlineSize(tif));
            size_t black = 0;
            for (uint32_t y = 0; y < h; ++y) {
                ASSERT_EQ(TIFFReadScanline(tif, line.data(), y, 0), 1) << f.name << " row " << y;
                for (uint8_t b : line) {
                    // Where black is zero the bits are flipped before counting. The cast back to a
                    // byte is needed because ~ works on an int and would add 24 set bits to each
                    // count.
                    black += __builtin_popcount(f.variant == 1 ? b : static_cast<uint8_t>(~b));
                }
            }
            const double share = static_cast<double>(black) / (static_cast<double>(w) * h);
            EXPECT_GT(share, 0.01) << f.name << ": a page should carry some ink";
            // Also catches swapped interpretation: a page with 5% ink would then count as 95%
            // black.
            EXPECT_LT(share, 0.5) << f.name << ": a page should be mostly paper";
            ++page;
        } while (TIFFReadDirectory(tif));
        EXPECT_EQ(page, f.pages) << f.name;
        TIFFClose(tif);
    }
}

TEST_F(CorpusTest, EveryPdfParsesCleanlyWithItsPages) {
    for (const CorpusFile& f : StandardCorpusFiles()) {
        if (f.kind != CorpusKind::Pdf) {
            continue;
        }
        QPDF pdf;
        // Only keeps warnings from being printed. They are still collected, and anyWarnings below
        // depends on that.
        pdf.setSuppressWarnings(true);
        ASSERT_NO_THROW(pdf.processFile(PathOf(f).c_str())) << f.name;
        auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
        EXPECT_EQ(static_cast<int>(pages.size()), f.pages) << f.name;
        for (auto& page : pages) {
            auto box = page.getObjectHandle().getKey("/MediaBox");
            ASSERT_TRUE(box.isArray()) << f.name;
            // Items 2 and 3 are the right and top edges, which equal the width and height when the
            // box starts at 0, 0.
            EXPECT_EQ(box.getArrayItem(2).getNumericValue(), f.width) << f.name;
            EXPECT_EQ(box.getArrayItem(3).getNumericValue(), f.height) << f.name;
            // Parsing the content streams proves their lengths and operators.
            OperatorCounter counter;
            ASSERT_NO_THROW(page.parseContents(&counter)) << f.name;
            EXPECT_TRUE(counter.ended) << f.name;
            EXPECT_GT(counter.operators, 5) << f.name;
            for (auto& [key, image] : page.getImages()) {
                EXPECT_TRUE(image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
                // The raw data of a DCTDecode stream is a complete JPEG, so it can go to
                // DecodeJpeg without unpacking.
                const auto data = image.getRawStreamData();
                const JpegInfo info = DecodeJpeg(
                    std::vector<uint8_t>(data->getBuffer(), data->getBuffer() + data->getSize()));
                EXPECT_EQ(info.ok, 1) << f.name << " " << key;
                EXPECT_EQ(info.width, image.getDict().getKey("/Width").getIntValueAsInt());
            }
            // Holds both ways: variant 0 pages must have no image and pages of other variants must
            // have one.
            EXPECT_EQ(page.getImages().empty(), f.variant == 0) << f.name;
        }
        // A broken cross-reference table is repaired by qpdf with a warning.
        EXPECT_FALSE(pdf.anyWarnings()) << f.name;
    }
}

TEST(Corpus, TwoRunsWriteIdenticalBytes) {
    TempDir a, b;
    std::string error;
    ASSERT_EQ(WriteStandardCorpus(a.Path(), error), 1) << error;
    ASSERT_EQ(WriteStandardCorpus(b.Path(), error), 1) << error;
    const auto first = Snapshot(a.Path());
    const auto second = Snapshot(b.Path());
    // Keeps two empty snapshots from passing as identical, and shows that no file beyond the table
    // was written.
    EXPECT_EQ(first.size(), StandardCorpusFiles().size());
    EXPECT_TRUE(first == second);
}

TEST(Corpus, WritingIntoAMissingParentFailsWithAMessage) {
    TempDir a;
    const std::string file = a.Path() + "/plain-file";
    // A plain file stands where a folder would be needed, so the write fails whatever rights the
    // user has. The temporary stream closes at the end of this statement.
    std::ofstream(file) << "x";
    std::string error;
    EXPECT_EQ(WriteStandardCorpus(file + "/root", error), 0);
    EXPECT_FALSE(error.empty());
}

TEST(Corpus, NameRules) {
    struct Case {
        const char* name;
        bool box;
        bool file;
    };
    // Box names are the stricter kind: SCAN00001 with nine characters, lower case, dots, spaces
    // and plus signs pass only as file names. A slash or an empty name is refused for both.
    const Case cases[] = {
        {"PUBLIC", true, true},
        {"SCAN0001", true, true},
        {"SCAN00001", false, true},
        {"", false, false},
        {"scan01", false, true},
        {"A.B", false, true},
        {"A B", false, true},
        {"A+B", false, true},
        {"a/b", false, false},
        {"1234567890123456789012345678901", false, true},
        {"12345678901234567890123456789012", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidCorpusBoxName(c.name), c.box) << c.name;
        EXPECT_EQ(IsValidCorpusFileName(c.name), c.file) << c.name;
    }
}

int RunMkcorpus(const std::string& args) {
    // The arguments go through a shell, so callers put paths in single quotes. The output is
    // dropped and only the exit status is left to judge by.
    const std::string cmd = std::string(ARK_PROGRAM_DIR) + "/mkcorpus " + args + " >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    // std::system returns a wait status, not an exit code. Anything but a normal exit becomes -1,
    // which the refusal checks also accept as nonzero.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MkcorpusProgram, WritesTheSameCorpusAsTheLibrary) {
    TempDir lib, prog;
    std::string error;
    ASSERT_EQ(WriteStandardCorpus(lib.Path(), error), 1) << error;
    ASSERT_EQ(RunMkcorpus("'" + prog.Path() + "'"), 0);
    // Compares names and contents only; the file times are not part of a snapshot.
    EXPECT_TRUE(Snapshot(lib.Path()) == Snapshot(prog.Path()));
}

TEST(MkcorpusProgram, BenchmarkModesWriteDistinctDeterministicFiles) {
    TempDir a, b;
    const std::string opts = " --no-samples --big 2 --many 5 --size 3";
    ASSERT_EQ(RunMkcorpus("'" + a.Path() + "'" + opts), 0);
    ASSERT_EQ(RunMkcorpus("'" + b.Path() + "'" + opts), 0);
    const auto files = Snapshot(a.Path());
    EXPECT_TRUE(files == Snapshot(b.Path()));
    // One big file and five small ones; --no-samples keeps the standard files out.
    ASSERT_EQ(files.size(), 6u);
    // --big counts in MiB, so 2 means 2 << 20 = 2097152 bytes, while --size below counts in KiB.
    EXPECT_EQ(files.at(std::string(kCorpusBigBox) + "/" + kCorpusBigFile).size(), 2u << 20);
    std::set<std::vector<uint8_t>> distinct;
    for (int i = 1; i <= 5; ++i) {
        const auto& bytes = files.at(std::string(kCorpusManyBox) + "/" + CorpusManyFileName(i));
        EXPECT_EQ(bytes.size(), 3u * 1024);
        distinct.insert(bytes);
    }
    // A set keeps equal contents once, so two files with the same bytes would leave fewer than
    // five.
    EXPECT_EQ(distinct.size(), 5u);
    EXPECT_FALSE(fs::exists(fs::path(a.Path()) / "PUBLIC"));
}

TEST(MkcorpusProgram, ManyFilesTakeTheGivenExtensionsInTurn) {
    TempDir a;
    ASSERT_EQ(RunMkcorpus("'" + a.Path() + "' --no-samples --many 4 --size 1 --ext jpg,tif,pdf"),
              0);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : Snapshot(a.Path()))
        names.push_back(name);
    // With three extensions the fourth file starts again at jpg. The zero-padded numbers make the
    // sorted order of the snapshot the order of the numbers.
    EXPECT_EQ(names, (std::vector<std::string>{"MANY/file000001.jpg", "MANY/file000002.tif",
                                               "MANY/file000003.pdf", "MANY/file000004.jpg"}));
    EXPECT_EQ(CorpusManyFileName(7), "file000007.bin");
}

TEST(MkcorpusProgram, RefusesBadArgumentsAndFoldersInUse) {
    TempDir a;
    const std::string dir = "'" + a.Path() + "'";
    EXPECT_NE(RunMkcorpus(""), 0);
    EXPECT_NE(RunMkcorpus(dir + " --many 3"), 0);  // --size missing
    EXPECT_NE(RunMkcorpus(dir + " --big 0"), 0);   // out of range
    EXPECT_NE(RunMkcorpus(dir + " --ext jpg"), 0); // --many missing
    // In turn: a dot, a slash, nine letters, and no extension at all.
    for (const char* ext : {"j.pg", "a/b", "abcdefghi", ""})
        EXPECT_NE(RunMkcorpus(dir + " --many 1 --size 1 --ext '" + ext + "'"), 0) << ext;
    EXPECT_NE(RunMkcorpus(dir + " --no-samples"), 0); // nothing to write
    // From here on the folder is in use, so the next run must be refused for that reason alone, as
    // the same call with --force succeeds.
    std::ofstream(a.Path() + "/keep.txt") << "mine";
    EXPECT_NE(RunMkcorpus(dir), 0);
    // The refused run, like those before it, must not have written the samples before giving up.
    EXPECT_FALSE(fs::exists(fs::path(a.Path()) / "PUBLIC"));
    EXPECT_EQ(RunMkcorpus(dir + " --force"), 0);
    // --force writes next to what is there: the four bytes of "mine" have to survive.
    EXPECT_EQ(ReadBytes(fs::path(a.Path()) / "keep.txt").size(), 4u);
    EXPECT_TRUE(fs::exists(fs::path(a.Path()) / "PUBLIC"));
}

} // namespace
