/*
 * Decodes JPEG files through the Photel handle calls and the thumbnail functions, and checks
 * sizes, pixels, stopping and failures. Samples are written into the fixture's temporary folder,
 * and DecodeJpeg takes a file through open, info, reduced size, allocation and read, giving back
 * an empty CDib when a step fails. Reduced pictures are held against a full decode of the same
 * file, or against known colours at chosen spots. The tests of stopping share two global counters
 * with their callback, so these must be set before a read begins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "ImagingSamples.h"
#include "imaging/Dib.h"
#include "imaging/ImageThumbnail.h"
#include "imaging/Photel.h"

namespace {

// Follows the order the calls need: PhotelReducedSize gives the size and a value x, and
// PhotelReadReduced must get that same x back for the same handle and factor. The bitmap takes its
// depth from the file's info, so grey, colour and CMYK files each get rows of the right width.
CDib DecodeJpeg(const std::string& path, int factor, ImageProgressProc progress = nullptr) {
    const int handle = PhotelOpen(path.c_str(), 0);
    int32_t info[kPhotelInfoFields] = {};
    int w = 0, h = 0, x = 0;
    CDib dib;
    if (handle != 0 && PhotelInfo(handle, info) && PhotelReducedSize(handle, factor, &w, &h, &x)) {
        dib = AllocateDib(w, h, info[kPhotelInfoBitsPerPixel]);
        // A failed or stopped read may already have filled some rows, so the bitmap is dropped and
        // callers need only test whether it is empty.
        if (dib && !PhotelReadReduced(handle, factor, dib.Bits(), x, dib.Stride(), progress)) {
            dib = CDib();
        }
    }
    // Reached with handle 0 too when the open failed; PhotelClose answers that with 0 and does
    // nothing more that matters here.
    PhotelClose(handle);
    return dib;
}

struct Deviation {
    double mean = 0;
    int worst = 0;
};

// How far each reduced pixel lies from the average of the full-size pixels
// it stands for.
Deviation CompareWithBoxAverage(const CDib& full, const CDib& reduced, int factor) {
    const int channels = full.BitCount() / 8;
    double total = 0;
    int worst = 0;
    long count = 0;
    for (int y = 0; y < reduced.Height(); ++y) {
        const uint8_t* out = reduced.TopDownRow(y);
        for (int x = 0; x < reduced.Width(); ++x) {
            for (int c = 0; c < channels; ++c) {
                long sum = 0;
                for (int j = 0; j < factor; ++j) {
                    const uint8_t* in = full.TopDownRow(y * factor + j);
                    for (int i = 0; i < factor; ++i) {
                        sum += in[(x * factor + i) * channels + c];
                    }
                }
                // Kept as a fraction so that rounding adds no error of its own: a 2 x 2 block with
                // sum 10 averages 2.5, and an output of 2 adds 0.5 to the total but counts as 1 in
                // worst.
                const double average = static_cast<double>(sum) / (factor * factor);
                const double diff = std::fabs(average - out[x * channels + c]);
                total += diff;
                worst = std::max(worst, static_cast<int>(std::lround(diff)));
                ++count;
            }
        }
    }
    return {total / static_cast<double>(count), worst};
}

class JpegDecode : public testing::Test {
protected:
    CSampleFolder m_folder;
};

TEST_F(JpegDecode, ReducedDecodeMatchesTheFullDecodeScaledDown) {
    struct Case {
        std::string name;
        int width, height, components, variant;
        std::vector<int> factors;
    };
    // The grey page does not divide evenly: 3508 / 8 gives 438 rows, and the last 4 full-size rows
    // belong to no reduced row.
    const Case cases[] = {
        {"photo.jpg", 640, 480, 3, 1, {2, 4, 8, 16, 32}},
        {"grey-page.jpg", 2480, 3508, 1, 0, {8, 16, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_folder.WriteGenerated(c.name, CorpusKind::Jpeg, c.width,
                                                         c.height, c.components, 1, c.variant);
        const CDib full = DecodeJpeg(path, 1);
        ASSERT_TRUE(full);
        ASSERT_EQ(full.Width(), c.width);
        ASSERT_EQ(full.BitCount(), 8 * c.components);
        for (int factor : c.factors) {
            SCOPED_TRACE(factor);
            const CDib reduced = DecodeJpeg(path, factor);
            ASSERT_TRUE(reduced);
            EXPECT_EQ(reduced.Width(), c.width / factor);
            EXPECT_EQ(reduced.Height(), c.height / factor);
            const Deviation d = CompareWithBoxAverage(full, reduced, factor);
            // The mean is held tight and the single worst value loose: a few differing pixels
            // pass, but an offset of one level over the whole picture fails.
            EXPECT_LT(d.mean, 1.0);
            EXPECT_LT(d.worst, 64);
        }
    }
}

TEST_F(JpegDecode, ThumbnailsFollowThe160PixelRule) {
    struct Case {
        const char* name;
        int width, height, bits;
        int fullWidth, fullHeight;
    };
    // The sizes fit the largest halving that keeps the shorter side at 160 or more. 2480 x 3508
    // goes down by 8 to 310 x 438, as 16 would leave 155; 640 x 480 stops at 2, as 4 would leave
    // 120. Smaller pictures keep their size and are not enlarged.
    const Case cases[] = {
        {"Colour A4 300dpi.jpg", 310, 438, 24, 2480, 3508},
        {"IMG_0002.JPG", 320, 240, 24, 640, 480},
        {"grey-small.jpg", 320, 240, 8, 320, 240},
        {"tiny.jpg", 16, 12, 24, 16, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_folder.WriteCorpusSample(c.name);
        ThumbnailResult result;
        ASSERT_EQ(MakeJpegThumbnail(path.c_str(), nullptr, result), 1);
        EXPECT_EQ(result.bitmap.Width(), c.width);
        EXPECT_EQ(result.bitmap.Height(), c.height);
        EXPECT_EQ(result.bitmap.BitCount(), c.bits);
        EXPECT_EQ(result.pageCount, 1);
        EXPECT_EQ(result.width, c.fullWidth);
        EXPECT_EQ(result.height, c.fullHeight);
        int pages = 0, w = 0, h = 0;
        // The info call gives the stored size, not that of the thumbnail.
        ASSERT_EQ(ReadJpegImageInfo(path.c_str(), pages, w, h), 1);
        EXPECT_EQ(pages, 1);
        EXPECT_EQ(w, c.fullWidth);
        EXPECT_EQ(h, c.fullHeight);
    }
}

TEST_F(JpegDecode, ColourRowsAreBlueGreenRedBottomUp) {
    // The page's heading band is navy (20, 50, 120) at the top, white below.
    const std::string path = m_folder.WriteCorpusSample("Colour A4 300dpi.jpg");
    const CDib dib = DecodeJpeg(path, 8);
    ASSERT_TRUE(dib);
    // Rows lie bottom-up, so the top of the page is the last row in memory: with 438 rows of 932
    // bytes it starts at 437 * 932 = 407284.
    const uint8_t* top = dib.Bits() + static_cast<size_t>(dib.Height() - 1) * dib.Stride();
    EXPECT_NEAR(top[0], 120, 12); // blue first
    EXPECT_NEAR(top[1], 50, 12);
    EXPECT_NEAR(top[2], 20, 12);
    const uint8_t* bottomRow = dib.Bits();
    EXPECT_GT(bottomRow[0], 200);
    // Row padding stays zero: 310 * 3 = 930 bytes used of 932.
    EXPECT_EQ(dib.Stride(), 932);
    EXPECT_EQ(top[930], 0);
    EXPECT_EQ(top[931], 0);
}

// CountingProgress ignores its argument, so the count and the stopping point reach it through
// globals.
std::atomic<int> g_polls{0};
// 0 lets a read run to its end; otherwise the poll with this number is the first one to ask for a
// stop.
std::atomic<int> g_stopAt{0};

// Returns 1 to go on and 0 to stop. With g_stopAt 3, polls 1 and 2 give 1 and poll 3 gives 0.
int CountingProgress(intptr_t) {
    const int n = ++g_polls;
    return g_stopAt == 0 || n < g_stopAt ? 1 : 0;
}

TEST_F(JpegDecode, ProgressIsPolledPerBandAndStopsTheRead) {
    const std::string path = m_folder.WriteCorpusSample("Colour A4 300dpi.jpg");
    for (int factor : {1, 8, 32}) {
        SCOPED_TRACE(factor);
        g_polls = 0;
        g_stopAt = 0;
        ASSERT_TRUE(DecodeJpeg(path, factor, CountingProgress));
        const int polls = g_polls;
        // Asks for at least one poll per 16 output rows: 219 at full size, 27 at factor 8 and 6 at
        // factor 32.
        EXPECT_GE(polls, 3508 / factor / 16);

        g_polls = 0;
        g_stopAt = 3;
        EXPECT_FALSE(DecodeJpeg(path, factor, CountingProgress));
        EXPECT_EQ(g_polls, 3) << "the read goes on after a stop";
    }
    g_stopAt = 0;
    ThumbnailResult result;
    // Stopping at the very first poll must leave the thumbnail empty as well.
    g_stopAt = 1;
    g_polls = 0;
    EXPECT_EQ(MakeJpegThumbnail(path.c_str(), CountingProgress, result), 0);
    EXPECT_FALSE(result.bitmap);
    g_stopAt = 0;
}

TEST_F(JpegDecode, DamagedFilesFailQuietly) {
    const std::string good = m_folder.WriteCorpusSample("Colour A4 300dpi.jpg");
    std::vector<uint8_t> bytes = ReadFileBytes(good);
    struct Case {
        const char* name;
        std::vector<uint8_t> content;
        bool opens; // the header is intact
    };
    std::vector<uint8_t> garbage(5000);
    // Starts with bytes 11 and 48, which is not the start of a JPEG file.
    for (size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    std::vector<uint8_t> scrambled = bytes;
    // Begins a third of the way in, so the header survives. Each byte in the range really changes,
    // because b * 13 + 7 equals b modulo 256 only if 12b + 7 were a multiple of 256, and that sum
    // is odd. The sample must have about 6000 bytes or more for the range to fit.
    for (size_t i = bytes.size() / 3; i < bytes.size() / 3 + 4000; ++i) {
        scrambled[i] = static_cast<uint8_t>(scrambled[i] * 13 + 7);
    }
    const Case cases[] = {
        {"half.jpg", {bytes.begin(), bytes.begin() + bytes.size() / 2}, true},
        {"most.jpg", {bytes.begin(), bytes.end() - 4000}, true},
        {"scrambled.jpg", scrambled, true},
        {"header-cut.jpg", {bytes.begin(), bytes.begin() + 40}, false},
        {"garbage.jpg", garbage, false},
        {"empty.jpg", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_folder.Write(c.name, c.content);
        CStderrCapture stderrCapture;
        const int handle = PhotelOpen(path.c_str(), 0);
        // Opening depends on the header alone; damage further on shows only when the pixels are
        // read.
        EXPECT_EQ(handle != 0, c.opens);
        PhotelClose(handle);
        EXPECT_FALSE(DecodeJpeg(path, 1));
        EXPECT_FALSE(DecodeJpeg(path, 8));
        ThumbnailResult result;
        EXPECT_EQ(MakeJpegThumbnail(path.c_str(), nullptr, result), 0);
        EXPECT_EQ(stderrCapture.Take(), "");
    }
}

// CMYK files give 32-bit rows of blue, green, red and 0 at every scale,
// and a cut one fails as a cut colour file does.
TEST_F(JpegDecode, CmykFilesDecodeToLightAndFailWhenCut) {
    SamplePicture picture = MarkedPicture(256, 128, 4);
    // The right half carries cyan ink only: (0, 255, 255) on the screen.
    for (int y = 0; y < 128; ++y) {
        for (int x = 128; x < 256; ++x) {
            // The first of the four ink bytes. The other three stay 0 here, as the black block
            // covers only x below 64.
            picture.pixels[(static_cast<size_t>(y) * 256 + x) * 4] = 255;
        }
    }
    const std::vector<uint8_t> bytes = EncodeJpeg(picture, {});
    const std::string path = m_folder.Write("cmyk.jpg", bytes);
    for (int factor : {1, 8, 16}) {
        SCOPED_TRACE(factor);
        const CDib dib = DecodeJpeg(path, factor);
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib.BitCount(), 32);
        EXPECT_EQ(dib.Width(), 256 / factor);
        const int w = dib.Width(), h = dib.Height();
        // Taken from the bitmap's own size so they hit the same areas at each scale: at factor 16
        // the bitmap is 16 x 8, and the spots are (2, 1), (2, 6) and (13, 4).
        const struct {
            int x, y;
            int blue, green, red;
        } spots[] = {
            {w / 8, h / 8, 0, 0, 0},               // key ink: black
            {w / 8, h - 1 - h / 8, 255, 255, 255}, // no ink: white
            {w - 1 - w / 8, h / 2, 255, 255, 0},   // cyan
        };
        for (const auto& spot : spots) {
            const uint8_t* p = dib.TopDownRow(spot.y) + static_cast<size_t>(spot.x) * 4;
            EXPECT_NEAR(p[0], spot.blue, 12) << spot.x << "," << spot.y;
            EXPECT_NEAR(p[1], spot.green, 12);
            EXPECT_NEAR(p[2], spot.red, 12);
            EXPECT_EQ(p[3], 0);
        }
    }
    const std::string cut =
        m_folder.Write("cmyk-cut.jpg", {bytes.begin(), bytes.begin() + bytes.size() * 2 / 3});
    CStderrCapture stderrCapture;
    EXPECT_FALSE(DecodeJpeg(cut, 1));
    EXPECT_FALSE(DecodeJpeg(cut, 8));
    EXPECT_EQ(stderrCapture.Take(), "");
    // Thumbnails stay 8 and 24 bits: a CMYK file has none.
    ThumbnailResult result;
    EXPECT_EQ(MakeJpegThumbnail(path.c_str(), nullptr, result), 0);
}

TEST_F(JpegDecode, HandlesAreCheckedOnEveryCall) {
    const std::string path = m_folder.WriteCorpusSample("IMG_0002.JPG");
    const int a = PhotelOpen(path.c_str(), 0);
    const int b = PhotelOpen(path.c_str(), 0);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(PhotelOpen((m_folder / "missing.jpg").c_str(), 0), 0);
    EXPECT_EQ(PhotelOpen(nullptr, 0), 0);
    ASSERT_EQ(PhotelClose(a), 1);
    int32_t info[kPhotelInfoFields] = {};
    int w = 0, h = 0, x = 0;
    // The closed handle is tried while b is still open, so a match on any live handle would show
    // up here.
    for (int bad : {a, 0, -1}) {
        EXPECT_EQ(PhotelInfo(bad, info), 0);
        EXPECT_EQ(PhotelReducedSize(bad, 2, &w, &h, &x), 0);
        EXPECT_EQ(PhotelClose(bad), 0);
    }
    // Factors outside the list and a plan value that does not belong.
    EXPECT_EQ(PhotelReducedSize(b, 3, &w, &h, &x), 0);
    EXPECT_EQ(PhotelReducedSize(b, 64, &w, &h, &x), 0);
    ASSERT_EQ(PhotelReducedSize(b, 2, &w, &h, &x), 1);
    CDib dib = AllocateDib(w, h, 24);
    EXPECT_EQ(PhotelReadReduced(b, 2, dib.Bits(), x + 1, dib.Stride(), nullptr), 0);
    // One byte less than a row of w pixels needs: 959 for 320 pixels.
    EXPECT_EQ(PhotelReadReduced(b, 2, dib.Bits(), x, w * 3 - 1, nullptr), 0);
    EXPECT_EQ(PhotelReadReduced(b, 2, nullptr, x, dib.Stride(), nullptr), 0);
    // The same handle and x still work after the refused calls.
    EXPECT_EQ(PhotelReadReduced(b, 2, dib.Bits(), x, dib.Stride(), nullptr), 1);
    EXPECT_EQ(PhotelClose(b), 1);
}

} // namespace
