/*
 * Drives the Rastrel handle calls and the thumbnail functions over TIFF samples, and checks page
 * facts, reduced bitmaps, progress polling and failure results. DecodePage takes the usual path:
 * open, ask for the reduced size, allocate a one-bit DIB, read into it, close. BitAt and IsInk
 * turn stored bits into ink, so pages of either interpretation can be judged by one rule.
 * CountingProgress shares two global counters with the progress test, which must set them before
 * it starts a read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include <tiffio.h>

#include "ImagingSamples.h"
#include "imaging/Dib.h"
#include "imaging/ImageThumbnail.h"
#include "imaging/Rastrel.h"

namespace {

// An empty CDib stands for failure at any step: opening, sizing, allocating or reading. A stop
// asked for by progress comes back the same way, so callers cannot tell these cases apart.
CDib DecodePage(const std::string& path, int page, int factor,
                ImageProgressProc progress = nullptr) {
    const int handle = RastrelOpen(path.c_str(), 0);
    int w = 0, h = 0, x = 0;
    CDib dib;
    if (handle != 0 && RastrelReducedSize(handle, page, factor, &w, &h, &x)) {
        dib = AllocateDib(w, h, 1);
        if (dib &&
            !RastrelReadReduced(handle, page, factor, dib.Bits(), x, dib.Stride(), progress)) {
            // Drops the bitmap that a failed or stopped read may have partly filled, so no caller
            // compares half a page.
            dib = CDib();
        }
    }
    // Also runs when the open gave 0. HandlesAreCheckedOnEveryCall expects closing 0 to return 0,
    // so no guard is needed here.
    RastrelClose(handle);
    return dib;
}

bool BitAt(const CDib& dib, int x, int y) {
    // The leftmost pixel is the high bit of its byte. For x = 10 the byte is 10 >> 3 = 1 and the
    // shift is 7 - 2 = 5. Nothing checks the range, so x and y must lie inside the bitmap.
    return (dib.TopDownRow(y)[x >> 3] >> (7 - (x & 7))) & 1;
}

// A bit value is ink when the file's interpretation makes it black.
bool IsInk(bool bit, int photometric) {
    return photometric == 0 ? bit : !bit;
}

class TiffDecode : public testing::Test {
protected:
    // googletest builds a new fixture object for each test, so each test writes its samples
    // through its own folder object.
    CSampleFolder m_folder;
};

TEST_F(TiffDecode, PageInfoOfTheSamples) {
    struct Case {
        const char* name;
        int pages, width, height, photometric, dpi;
    };
    const Case cases[] = {
        {"SCAN0001.tif", 3, 2480, 3508, 0, 300},
        {"FAX0001.tif", 1, 1728, 2292, 1, 200},
        {"Receipt 2006-01-31.tif", 1, 800, 1100, 0, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_folder.WriteCorpusSample(c.name);
        const int handle = RastrelOpen(path.c_str(), 0);
        ASSERT_GT(handle, 0);
        int pages = 0;
        ASSERT_EQ(RastrelPageCount(handle, &pages), 1);
        EXPECT_EQ(pages, c.pages);
        // The pages of one file share a size, interpretation and resolution, so one row of the
        // table serves them all.
        for (int page = 0; page < pages; ++page) {
            int32_t info[kRastrelInfoFields] = {};
            ASSERT_EQ(RastrelPageInfo(handle, page, info), 1);
            EXPECT_EQ(info[kRastrelInfoPage], page);
            EXPECT_EQ(info[1], c.width);
            EXPECT_EQ(info[2], c.height);
            EXPECT_EQ(info[3], 1);
            EXPECT_EQ(info[4], 1);
            EXPECT_EQ(info[kRastrelInfoCompression], COMPRESSION_CCITTFAX4);
            EXPECT_EQ(info[6], c.photometric);
            EXPECT_EQ(info[kRastrelInfoXDpi], c.dpi);
        }
        int32_t info[kRastrelInfoFields] = {};
        // Pages count from 0, so the page count itself is the first number past the end. It and -1
        // must be refused while the handle is still open.
        EXPECT_EQ(RastrelPageInfo(handle, pages, info), 0);
        EXPECT_EQ(RastrelPageInfo(handle, -1, info), 0);
        EXPECT_EQ(RastrelClose(handle), 1);
    }
}

TEST_F(TiffDecode, ReducedDecodeKeepsTheInkOfTheFullPage) {
    // Both interpretations: the reduced bits keep the file's meaning.
    for (const char* name : {"SCAN0001.tif", "FAX0001.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = m_folder.WriteCorpusSample(name);
        // Variant 1 in the corpus means white is zero, which is interpretation 0 in the file.
        // Swapping the two would turn ink into paper in all the counts below.
        const int photometric = FindCorpusFile(name)->variant == 1 ? 0 : 1;
        const CDib full = DecodePage(path, 0, 1);
        ASSERT_TRUE(full);
        for (int factor : {2, 4, 8, 16, 32}) {
            SCOPED_TRACE(factor);
            const CDib reduced = DecodePage(path, 0, factor);
            ASSERT_TRUE(reduced);
            // The division drops incomplete boxes at the right and bottom. At factor 32 a height
            // of 3508 gives 109 rows, which cover 3488, so the last 20 rows are not looked at.
            // This also keeps BitAt inside the full page.
            ASSERT_EQ(reduced.Width(), full.Width() / factor);
            ASSERT_EQ(reduced.Height(), full.Height() / factor);
            long clearInk = 0, clearPaper = 0, wrong = 0, inkPixels = 0;
            for (int y = 0; y < reduced.Height(); ++y) {
                for (int x = 0; x < reduced.Width(); ++x) {
                    int ink = 0;
                    for (int j = 0; j < factor; ++j) {
                        for (int i = 0; i < factor; ++i) {
                            ink += IsInk(BitAt(full, x * factor + i, y * factor + j), photometric);
                        }
                    }
                    const bool reducedInk = IsInk(BitAt(reduced, x, y), photometric);
                    inkPixels += reducedInk;
                    // Boxes at least half ink must be ink; boxes with less
                    // than an eighth must be paper. Between lies judgement.
                    if (2 * ink >= factor * factor) {
                        // At factor 4 a box has 16 pixels: 8 or more of ink land here, 0 or 1
                        // count as clear paper, and 2 to 7 may go either way.
                        ++clearInk;
                        wrong += !reducedInk;
                    } else if (8 * ink < factor * factor) {
                        ++clearPaper;
                        wrong += reducedInk;
                    }
                }
            }
            EXPECT_EQ(wrong, 0);
            // Without these counts a blank page, or one with no clear boxes, would pass with zero
            // wrong.
            EXPECT_GT(clearInk, 0);
            EXPECT_GT(clearPaper, clearInk);
            EXPECT_GT(inkPixels, 0);
        }
    }
}

std::vector<uint8_t> TopDownRows(const CDib& dib) {
    // Copies only the bytes that hold pixels and leaves out the row padding of the DIB. A width of
    // 800 gives 807 / 8 = 100 bytes. WriteBilevelTiff gets no stride, so the rows have to follow
    // each other without gaps.
    const size_t rowBytes = (static_cast<size_t>(dib.Width()) + 7) / 8;
    std::vector<uint8_t> rows;
    for (int y = 0; y < dib.Height(); ++y) {
        rows.insert(rows.end(), dib.TopDownRow(y), dib.TopDownRow(y) + rowBytes);
    }
    return rows;
}

TEST_F(TiffDecode, EveryBilevelCodingGivesTheSamePicture) {
    // The G4 receipt page, written again in each coding and layout.
    const std::string source = m_folder.WriteCorpusSample("Receipt 2006-01-31.tif");
    const CDib full = DecodePage(source, 0, 1);
    ASSERT_TRUE(full);
    const std::vector<uint8_t> rows = TopDownRows(full);
    struct Case {
        const char* name;
        BilevelLayout layout;
    };
    // The lsb cases store the bits of each byte in reverse order, which the decoder has to undo
    // before the pictures can match. The last number is nonzero only for the tiled files.
    const Case cases[] = {
        {"g3-1d.tif", {COMPRESSION_CCITTFAX3, 0, FILLORDER_MSB2LSB, 0, 0}},
        {"g3-2d-lsb.tif", {COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING, FILLORDER_LSB2MSB, 0, 0}},
        {"g4-lsb.tif", {COMPRESSION_CCITTFAX4, 0, FILLORDER_LSB2MSB, 0, 0}},
        {"raw.tif", {COMPRESSION_NONE, 0, FILLORDER_MSB2LSB, 0, 0}},
        {"raw-lsb.tif", {COMPRESSION_NONE, 0, FILLORDER_LSB2MSB, 0, 0}},
        {"packbits.tif", {COMPRESSION_PACKBITS, 0, FILLORDER_MSB2LSB, 0, 0}},
        {"raw-tiled.tif", {COMPRESSION_NONE, 0, FILLORDER_MSB2LSB, 0, 256}},
        {"g4-tiled.tif", {COMPRESSION_CCITTFAX4, 0, FILLORDER_MSB2LSB, 0, 128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_folder / c.name;
        ASSERT_TRUE(WriteBilevelTiff(path, rows, full.Width(), full.Height(), c.layout));
        for (int factor : {1, 4, 8}) {
            SCOPED_TRACE(factor);
            // The expected picture comes from the same decoder, so this shows that the codings
            // agree, not that the picture is right. The ink test above checks the reduction
            // itself.
            const CDib expected = DecodePage(source, 0, factor);
            const CDib decoded = DecodePage(path, 0, factor);
            ASSERT_TRUE(decoded);
            // Must hold before the memcmp, which takes its length from decoded alone and reads
            // that many bytes from both bitmaps. Padding is compared too, so the spare bits at the
            // row ends have to agree as well.
            ASSERT_EQ(decoded.Size(), expected.Size());
            EXPECT_EQ(std::memcmp(decoded.Bits(), expected.Bits(),
                                  static_cast<size_t>(decoded.Stride()) * decoded.Height()),
                      0);
        }
    }
}

TEST_F(TiffDecode, ThumbnailsOfBilevelPages) {
    struct Case {
        const char* name;
        int width, height, pages, fullWidth, fullHeight;
        uint8_t entry0; // palette entry 0: white for interpretation 0
    };
    // The sizes are whole divisions of the page: 2480 / 8 = 310 and 3508 / 8 = 438 with the half
    // dropped, while the smaller receipt is divided by 4, giving 200 by 275.
    const Case cases[] = {
        {"SCAN0001.tif", 310, 438, 3, 2480, 3508, 255},
        {"FAX0001.tif", 216, 286, 1, 1728, 2292, 0},
        {"Receipt 2006-01-31.tif", 200, 275, 1, 800, 1100, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_folder.WriteCorpusSample(c.name);
        ThumbnailResult result;
        ASSERT_EQ(MakeTiffThumbnail(path.c_str(), nullptr, result), 1);
        const CDib& dib = result.bitmap;
        EXPECT_EQ(dib.Width(), c.width);
        EXPECT_EQ(dib.Height(), c.height);
        EXPECT_EQ(dib.BitCount(), 1);
        EXPECT_EQ(dib.Stride(), static_cast<int>(DibStride(c.width, 1)));
        EXPECT_EQ(result.pageCount, c.pages);
        EXPECT_EQ(result.width, c.fullWidth);
        EXPECT_EQ(result.height, c.fullHeight);
        uint8_t r = 0, g = 0, b = 0;
        ASSERT_TRUE(dib.GetPaletteEntry(0, r, g, b));
        EXPECT_EQ(r, c.entry0);
        EXPECT_EQ(b, c.entry0);
        ASSERT_TRUE(dib.GetPaletteEntry(1, r, g, b));
        // The two palette entries are opposites: 255 leaves 0 for entry 1, and 0 leaves 255. The
        // bits keep the file's meaning and the palette makes them look right.
        EXPECT_EQ(r, 255 - c.entry0);
        // A white page with a dark heading band: the top-left corner is
        // paper, whatever bit that takes.
        const bool cornerBit = dib.TopDownRow(0)[0] >> 7;
        // The bit serves as the palette index, 0 or 1, so the check holds for both
        // interpretations.
        ASSERT_TRUE(dib.GetPaletteEntry(cornerBit, r, g, b));
        EXPECT_EQ(r, 255);
        int pages = 0, w = 0, h = 0;
        ASSERT_EQ(ReadTiffImageInfo(path.c_str(), pages, w, h), 1);
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(w, c.fullWidth);
    }
}

// Page count, page facts and reduced size are still reported for an RGB file. Only reading pixels
// and the functions built for pictures answer 0.
TEST_F(TiffDecode, ColourTiffGetsNoPictureButIsHandled) {
    const std::string path = m_folder / "colour.tif";
    ASSERT_TRUE(WriteRgbTiff(path, 640, 480));
    // Has to start before the file is opened, since libtiff by default prints its warnings and
    // errors to stderr.
    CStderrCapture stderrCapture;
    const int handle = RastrelOpen(path.c_str(), 0);
    ASSERT_GT(handle, 0);
    int pages = 0;
    ASSERT_EQ(RastrelPageCount(handle, &pages), 1);
    EXPECT_EQ(pages, 1);
    int32_t info[kRastrelInfoFields] = {};
    ASSERT_EQ(RastrelPageInfo(handle, 0, info), 1);
    EXPECT_EQ(info[1], 640);
    EXPECT_EQ(info[kRastrelInfoSamplesPerPixel], 3);
    EXPECT_EQ(info[kRastrelInfoBitsPerSample], 8);
    EXPECT_EQ(info[kRastrelInfoPhotometric], PHOTOMETRIC_RGB);
    int w = 0, h = 0, x = 0;
    ASSERT_EQ(RastrelReducedSize(handle, 0, 2, &w, &h, &x), 1);
    CDib dib = AllocateDib(w, h, 1);
    EXPECT_EQ(RastrelReadReduced(handle, 0, 2, dib.Bits(), x, dib.Stride(), nullptr), 0);
    RastrelClose(handle);

    ThumbnailResult result;
    EXPECT_EQ(MakeTiffThumbnail(path.c_str(), nullptr, result), 0);
    EXPECT_FALSE(result.bitmap);
    // Gives 0 here although the handle calls above reported the page count and width of the same
    // file.
    EXPECT_EQ(ReadTiffImageInfo(path.c_str(), pages, w, h), 0);
    EXPECT_EQ(stderrCapture.Take(), "");
}

std::atomic<int> g_polls{0};
// Zero means never stop; otherwise it is the number of the poll that is answered with a stop.
std::atomic<int> g_stopAt{0};

int CountingProgress(intptr_t) {
    const int n = ++g_polls;
    // Returns 1 to go on and 0 to stop. With g_stopAt at 5, polls 1 to 4 return 1 and the fifth
    // returns 0.
    return g_stopAt == 0 || n < g_stopAt ? 1 : 0;
}

TEST_F(TiffDecode, ProgressIsPolledPerBandAndStopsTheRead) {
    const std::string path = m_folder.WriteCorpusSample("SCAN0001.tif");
    for (int factor : {1, 8}) {
        SCOPED_TRACE(factor);
        g_polls = 0;
        g_stopAt = 0;
        ASSERT_TRUE(DecodePage(path, 2, factor, CountingProgress));
        // 3508 / 16 = 219, so there is at least about one poll for 16 rows of the source page. The
        // bound is the same at factor 8, where the output has far fewer rows.
        EXPECT_GE(g_polls, 3508 / 16);

        g_polls = 0;
        g_stopAt = 5;
        EXPECT_FALSE(DecodePage(path, 2, factor, CountingProgress));
        EXPECT_EQ(g_polls, 5) << "the read goes on after a stop";
    }
    // g_polls still holds 5 from the loop, which does no harm: the next poll counts 6, and 6 < 1
    // is false, so the first poll already stops.
    g_stopAt = 1;
    ThumbnailResult result;
    EXPECT_EQ(MakeTiffThumbnail(path.c_str(), CountingProgress, result), 0);
    // The counters outlive the test, so a leftover 1 would stop any later read that uses
    // CountingProgress.
    g_stopAt = 0;
}

TEST_F(TiffDecode, OverclaimingAndDamagedFilesFailQuietly) {
    struct Case {
        const char* name;
        int compression;
    };
    for (const Case& c :
         {Case{"claims-g4.tif", COMPRESSION_CCITTFAX4}, Case{"claims-raw.tif", COMPRESSION_NONE}}) {
        SCOPED_TRACE(c.name);
        const std::string path = m_folder / c.name;
        ASSERT_TRUE(WriteOverclaimingTiff(path, 100000, 100000, c.compression));
        CStderrCapture stderrCapture;
        const int handle = RastrelOpen(path.c_str(), 0);
        ASSERT_GT(handle, 0);
        int32_t info[kRastrelInfoFields] = {};
        // The claimed size is passed on as it stands in the file. The refusal comes later, when a
        // bitmap of that size is asked for.
        ASSERT_EQ(RastrelPageInfo(handle, 0, info), 1);
        EXPECT_EQ(info[1], 100000);
        EXPECT_EQ(info[2], 100000);
        int w = 0, h = 0, x = 0;
        ASSERT_EQ(RastrelReducedSize(handle, 0, 1, &w, &h, &x), 1);
        EXPECT_FALSE(AllocateDib(w, h, 1)) << "a side above 65535 is refused";
        RastrelClose(handle);

        ThumbnailResult result;
        EXPECT_EQ(MakeTiffThumbnail(path.c_str(), nullptr, result), 0);
        // 100000 / 32 = 3125 is well under the side limit, so that limit alone cannot account for
        // the empty result here.
        EXPECT_FALSE(DecodePage(path, 0, 32));
        EXPECT_EQ(stderrCapture.Take(), "");
    }

    const std::string good = m_folder.WriteCorpusSample("SCAN0001.tif");
    const std::vector<uint8_t> bytes = ReadFileBytes(good);
    std::vector<uint8_t> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i) {
        // A fixed pattern, so each run sees the same bytes. Values wrap at 256: i = 9 gives 264,
        // stored as 8.
        garbage[i] = static_cast<uint8_t>(i * 29 + 3);
    }
    // A valid little-endian TIFF signature, so the file is not turned away at its first bytes. The
    // pattern in bytes 4 to 7 then reads as a directory offset of 0xCEB19477, far past the 4096
    // bytes present.
    garbage[0] = 'I';
    garbage[1] = 'I';
    garbage[2] = 42;
    garbage[3] = 0;
    // Each entry breaks off at a different point: within the file, right after the 8-byte header,
    // at a directory offset that leads nowhere, and before the first byte.
    const struct {
        const char* name;
        std::vector<uint8_t> content;
    } damaged[] = {
        {"cut.tif", {bytes.begin(), bytes.begin() + bytes.size() / 5}},
        {"header-only.tif", {bytes.begin(), bytes.begin() + 8}},
        {"garbage.tif", garbage},
        {"empty.tif", {}},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        const std::string path = m_folder.Write(d.name, d.content);
        CStderrCapture stderrCapture;
        ThumbnailResult result;
        EXPECT_EQ(MakeTiffThumbnail(path.c_str(), nullptr, result), 0);
        EXPECT_FALSE(result.bitmap);
        EXPECT_EQ(stderrCapture.Take(), "");
    }
}

TEST_F(TiffDecode, HandlesAreCheckedOnEveryCall) {
    const std::string path = m_folder.WriteCorpusSample("FAX0001.tif");
    const int handle = RastrelOpen(path.c_str(), 0);
    ASSERT_GT(handle, 0);
    ASSERT_EQ(RastrelClose(handle), 1);
    int pages = 0;
    int32_t info[kRastrelInfoFields] = {};
    int w = 0, h = 0, x = 0;
    // No other file is opened after the close, so the old handle number cannot have been given out
    // again.
    for (int bad : {handle, 0, -1}) {
        EXPECT_EQ(RastrelPageCount(bad, &pages), 0);
        EXPECT_EQ(RastrelPageInfo(bad, 0, info), 0);
        EXPECT_EQ(RastrelReducedSize(bad, 0, 1, &w, &h, &x), 0);
        EXPECT_EQ(RastrelClose(bad), 0);
    }
    // A failed open returns 0, which the loop above shows is refused as a handle. DecodePage
    // relies on this.
    EXPECT_EQ(RastrelOpen((m_folder / "missing.tif").c_str(), 0), 0);
}

} // namespace
