/*
 * Generates sample documents and benchmark files under a root folder whose subfolders are the
 * boxes. MakeCorpusFile picks a maker by kind; the makers draw into a CRaster or compose PDF
 * operators and pass the result to a writer class, and WriteBytes stores the bytes. Random-looking
 * choices come from generators with fixed seeds or seeds hashed from file names, so they repeat on
 * each run. Folders must exist before files are written, and a box gets its time after its files.
 * Failure travels up as a 0 return with the message in error.
 */
#include "Corpus.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "JpegWriter.h"
#include "PdfWriter.h"
#include "Raster.h"
#include "TiffG4Writer.h"
#include "util/UniqueFd.h"

namespace {

// Seconds since 1970 of a UTC civil time (Howard Hinnant's days_from_civil).
constexpr int64_t Utc(int y, int m, int d, int hh, int mm, int ss = 0) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last in its year.
    y -= m <= 2 ? 1 : 0;
    // An era is 400 years, after which the calendar repeats; the -399 makes the division round
    // down for negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 1 March of year 0 to 1 January 1970. For 2004-02-29, y is
    // 2003, era 5, yoe 3, doy 365 and doe 1460, which gives day 12477.
    const int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + hh * 3600 + mm * 60 + ss;
}

static_assert(Utc(1970, 1, 1, 0, 0) == 0);
static_assert(Utc(2004, 2, 29, 6, 0) == 1078034400);

// EMPTY has no entry in kFiles, so the corpus includes a box without documents.
constexpr CorpusBox kBoxes[] = {
    {"PUBLIC", Utc(2005, 4, 12, 8, 0)},
    {"SCAN01", Utc(2005, 12, 31, 23, 45)},
    {"SCAN02", Utc(2006, 2, 14, 9, 30)},
    {"EMPTY", Utc(2006, 6, 30, 12, 0)},
};

using K = CorpusKind;
// Each box used here must also be in kBoxes, from which WriteStandardCorpus creates the folders;
// TableOk checks the form of names, not this link. File names also seed the drawings and appear as
// titles, so renaming a file changes its content.
constexpr CorpusFile kFiles[] = {
    // box, name, kind, width, height, components, pages, variant, dpi, mtime
    {"PUBLIC", "Colour A4 300dpi.jpg", K::Jpeg, 2480, 3508, 3, 1, 0, 300, Utc(2005, 4, 12, 12, 30)},
    {"PUBLIC", "grey-small.jpg", K::Jpeg, 320, 240, 1, 1, 1, 72, Utc(2005, 3, 1, 0, 15)},
    {"PUBLIC", "Welcome.txt", K::Text, 0, 0, 0, 0, 0, 0, Utc(2005, 1, 10, 10, 0)},
    {"PUBLIC", "Meeting notes.pdf", K::Pdf, 595, 842, 0, 1, 0, 0, Utc(2005, 2, 21, 14, 5)},
    {"PUBLIC", "FAX0001.tif", K::Tiff, 1728, 2292, 1, 1, 0, 200, Utc(2004, 12, 24, 23, 59)},
    {"SCAN01", "SCAN0001.tif", K::Tiff, 2480, 3508, 1, 3, 1, 300, Utc(2004, 11, 3, 17, 40)},
    {"SCAN01", "IMG_0002.JPG", K::Jpeg, 640, 480, 3, 1, 1, 96, Utc(2004, 7, 4, 7, 4)},
    {"SCAN01", "Quarterly_report_2005_final.pdf", K::Pdf, 595, 842, 0, 3, 0, 0,
     Utc(2005, 12, 31, 23, 30)},
    {"SCAN01", "tiny.jpg", K::Jpeg, 16, 12, 3, 1, 1, 72, Utc(2004, 2, 29, 6, 0)},
    {"SCAN02", "Photo album.pdf", K::Pdf, 595, 842, 0, 2, 1, 0, Utc(2006, 2, 14, 9, 20)},
    {"SCAN02", "zero.jpg", K::Empty, 0, 0, 0, 0, 0, 0, Utc(2006, 1, 1, 0, 0)},
    {"SCAN02", "Receipt 2006-01-31.tif", K::Tiff, 800, 1100, 1, 1, 1, 200,
     Utc(2006, 1, 31, 13, 13)},
};

// constexpr so that TableOk can use it at compile time, while IsValidCorpusBoxName applies the
// same rule at run time.
constexpr bool BoxNameOk(std::string_view name) {
    if (name.empty() || name.size() > 8) {
        return false;
    }
    for (char ch : name) {
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))) {
            return false;
        }
    }
    return true;
}

// The limit counts bytes, not characters; "Quarterly_report_2005_final.pdf" uses all 31. The name
// is joined into a path, hence no slash, "." or "..".
constexpr bool FileNameOk(std::string_view name) {
    return !name.empty() && name.size() <= 31 && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

constexpr bool TableOk() {
    for (const CorpusBox& b : kBoxes) {
        if (!BoxNameOk(b.name)) {
            return false;
        }
    }
    for (const CorpusFile& f : kFiles) {
        if (!BoxNameOk(f.box) || !FileNameOk(f.name)) {
            return false;
        }
    }
    // These two boxes are not in kBoxes, so they are checked on their own.
    return BoxNameOk(kCorpusBigBox) && BoxNameOk(kCorpusManyBox);
}
static_assert(TableOk(), "corpus names must follow the printer's naming rules");

// Small deterministic generator: the same pictures and bytes on every run.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : m_state(seed) {}
    uint32_t Next() {
        // Unsigned overflow is intended: the sequence is defined modulo 2^32.
        m_state = m_state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest 8 are
        // dropped.
        return m_state >> 8;
    }
    // Both ends are included: Range(55, 100) picks among 46 values. hi must not be below lo, as hi
    // - lo + 1 is the divisor.
    int Range(int lo, int hi) { return lo + static_cast<int>(Next() % (hi - lo + 1)); }

private:
    uint32_t m_state;
};

uint32_t Hash(std::string_view text) {
    uint32_t h = 2166136261u; // FNV-1a
    for (char ch : text) {
        // The cast gives bytes above 127 the same hash whether char is signed or not. Seeds depend
        // on this value, so changing the hash changes the pictures.
        h = (h ^ static_cast<uint8_t>(ch)) * 16777619u;
    }
    return h;
}

using Colour = CRaster::Colour;
constexpr Colour kWhite{255, 255, 255};
constexpr Colour kBlack{0, 0, 0};
constexpr Colour kInk{30, 30, 40};
constexpr Colour kNavy{20, 50, 120};

// Takes a page index from 0: page 0 of 3 gives "PAGE 1 / 3".
std::string PageLabel(int page, int pages) {
    return "PAGE " + std::to_string(page + 1) + " / " + std::to_string(pages);
}

// A scanned office page: heading, page label, lines of "text", a framed
// figure. Colour rasters get a heading band and a coloured chart.
void DrawDocumentPage(CRaster& r, std::string_view title, int page, int pages) {
    const int w = r.Width(), h = r.Height();
    const bool colour = r.Channels() == 3;
    // Text, line spacing and stroke widths grow with the page: 2480 pixels give scale 7, 800 give
    // 2, and anything under 640 gives 1.
    const int scale = std::max(1, w / 320);
    const int margin = w / 12;
    r.Fill(kWhite);
    int y = margin;
    if (colour) {
        r.FillRect(0, 0, w, margin + 10 * scale, kNavy);
        r.DrawText(margin, margin / 2, scale, title, kWhite);
    } else {
        r.DrawText(margin, margin / 2, scale, title, kBlack);
        r.FillRect(margin, margin / 2 + 9 * scale, w - 2 * margin, std::max(1, scale / 2), kBlack);
    }
    y += 14 * scale;
    r.DrawText(margin, y, scale, PageLabel(page, pages), colour ? kInk : kBlack);
    y += 10 * scale;
    // Title and page together make the seed, so the pages of one file differ from each other yet
    // come out the same on each run.
    Lcg rnd(Hash(title) + static_cast<uint32_t>(page) * 7919u);
    const int lineGap = 6 * scale;
    const int figureTop = h * 3 / 5;
    // Text lines stop above the figure, which starts at three fifths of the height: row 2104 on a
    // page of 3508.
    for (; y + lineGap < figureTop; y += lineGap) {
        const int len = (w - 2 * margin) * rnd.Range(55, 100) / 100;
        r.FillRect(margin, y, len, std::max(1, scale * 2), colour ? kInk : kBlack);
    }
    const int boxW = w - 2 * margin, boxH = h - figureTop - margin;
    r.FrameRect(margin, figureTop, boxW, boxH, std::max(1, scale / 2), colour ? kInk : kBlack);
    const int bars = 6;
    for (int i = 0; i < bars; ++i) {
        const int barH = boxH * rnd.Range(20, 90) / 100;
        // Bars and gaps are equally wide, with half a gap before the first bar. At width 2480 the
        // frame is 2068 wide, a bar 172, and bars start every 344 pixels from 292.
        const int barW = boxW / (bars * 2);
        // Both expressions stay within a byte for the six bars: at i = 5 they give 215 and 60.
        const Colour c = colour ? Colour{static_cast<uint8_t>(40 + 35 * i),
                                         static_cast<uint8_t>(160 - 20 * i), 200}
                                : kBlack;
        r.FillRect(margin + barW / 2 + i * barW * 2, figureTop + boxH - barH, barW, barH, c);
    }
    r.FillCircle(w - margin - boxW / 6, figureTop + boxH / 4, std::max(1, boxW / 10),
                 colour ? Colour{220, 60, 40} : kBlack);
}

// A photograph-like picture: sky gradient, sun, hills and a caption.
void DrawPhoto(CRaster& r, std::string_view caption, int seed) {
    const int w = r.Width(), h = r.Height();
    r.FillGradient(0, 0, w, h * 2 / 3, {70, 130, 220}, {250, 210, 160});
    // The ground takes the remaining rows rather than h / 3, so rounding leaves no gap: a height
    // of 100 splits into 66 and 34.
    r.FillGradient(0, h * 2 / 3, w, h - h * 2 / 3, {60, 140, 60}, {20, 70, 30});
    // Values are drawn in a fixed order, so adding or moving a Range call changes what is drawn
    // after it.
    Lcg rnd(static_cast<uint32_t>(seed));
    r.FillCircle(w * rnd.Range(15, 85) / 100, h / 4, std::max(1, h / 8), {255, 220, 60});
    for (int i = 0; i < 5; ++i) {
        const int cx = w * rnd.Range(0, 100) / 100;
        r.FillCircle(cx, h * 2 / 3 + h / 6, std::max(1, h * rnd.Range(10, 25) / 100),
                     {static_cast<uint8_t>(40 + 20 * i), 110, 50});
    }
    const int houseX = w * rnd.Range(20, 60) / 100, houseW = std::max(1, w / 5);
    r.FillRect(houseX, h / 2, houseW, h / 4, {180, 60, 50});
    r.FillRect(houseX + houseW / 3, h / 2 + h / 10, std::max(1, houseW / 4), h / 4 - h / 10,
               {90, 50, 30});
    const int scale = std::max(1, w / 200);
    r.DrawText(scale * 4, h - 10 * scale, scale, caption, kWhite);
}

int MakeJpeg(const CorpusFile& f, std::vector<uint8_t>& out, std::string& error) {
    CRaster raster(f.width, f.height, f.components);
    if (f.variant == 1) {
        // The mask clears the top bit so that the hash fits a non-negative int.
        DrawPhoto(raster, f.name, static_cast<int>(Hash(f.name) & 0x7fffffff));
    } else {
        DrawDocumentPage(raster, f.name, 0, 1);
    }
    return CJpegWriter::Encode(raster, 85, f.dpi, out, error);
}

int MakeTiff(const CorpusFile& f, std::vector<uint8_t>& out, std::string& error) {
    CTiffG4Writer writer(f.variant == 1, f.dpi, f.dpi);
    if (!writer.Open(error)) {
        return 0;
    }
    // One raster serves all pages, because DrawDocumentPage fills it with white first. It has a
    // single channel, so the pages are drawn in plain black and white.
    CRaster page(f.width, f.height, 1);
    for (int i = 0; i < f.pages; ++i) {
        DrawDocumentPage(page, f.name, i, f.pages);
        if (!writer.AddPage(page, i, f.pages, error)) {
            return 0;
        }
    }
    return writer.Close(out, error);
}

// The time is broken down in UTC, which the closing Z states: 2005-02-21 14:05 becomes
// "D:20050221140500Z".
std::string PdfDate(int64_t t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "D:%Y%m%d%H%M%SZ", &tm);
    return buf;
}

// Fixed notation, because PDF numbers may not have an exponent.
std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Content of a drawn page: heading, text lines, a chart in colour.
std::string DrawnPageContent(const CorpusFile& f, int page) {
    // PDF measures y upwards from the bottom edge, so positions near the top are written as h
    // minus a distance.
    const double w = f.width, h = f.height, m = 56;
    std::string s;
    s += "0.08 0.2 0.47 rg 0 " + Num(h - 90) + " " + Num(w) + " 90 re f\n";
    s += "BT /F1 22 Tf 1 1 1 rg " + Num(m) + " " + Num(h - 58) + " Td " +
         CPdfWriter::LiteralString(f.name) + " Tj ET\n";
    s += "BT /F1 11 Tf 0 0 0 rg " + Num(m) + " " + Num(h - 120) + " Td " +
         CPdfWriter::LiteralString("Page " + std::to_string(page + 1) + " of " +
                                   std::to_string(f.pages)) +
         " Tj ET\n";
    Lcg rnd(Hash(f.name) + static_cast<uint32_t>(page));
    s += "0.25 g\n";
    // At height 842 this gives 20 lines, from y = 692 down to 388, clear of the chart frame whose
    // top is at 336.8.
    for (double y = h - 150; y > h * 0.45; y -= 16) {
        const double len = (w - 2 * m) * rnd.Range(55, 100) / 100.0;
        s += Num(m) + " " + Num(y) + " " + Num(len) + " 5 re f\n";
    }
    s += "0 G 1.5 w " + Num(m) + " " + Num(m) + " " + Num(w - 2 * m) + " " + Num(h * 0.4 - m) +
         " re S\n";
    // The bar step and width are fixed in points: the last bar spans 451 to 491, inside the
    // frame's right edge at 539 on a page 595 wide. A narrower page needs a smaller step.
    for (int i = 0; i < 6; ++i) {
        const double barH = (h * 0.4 - m - 20) * rnd.Range(20, 95) / 100.0;
        s += Num(0.15 * i) + " 0.55 0.8 rg " + Num(m + 20 + i * 75) + " " + Num(m + 10) + " 40 " +
             Num(barH) + " re f\n";
    }
    // A triangle given by three corners; the fill operator closes the path by itself.
    s += "0.85 0.25 0.15 rg " + Num(w - m - 60) + " " + Num(h * 0.4 - 60) + " m " +
         Num(w - m - 20) + " " + Num(h * 0.4 - 20) + " l " + Num(w - m - 20) + " " +
         Num(h * 0.4 - 60) + " l f\n";
    return s;
}

std::string ImagePageContent(const CorpusFile& f, int page) {
    const double w = f.width, h = f.height;
    // The 3/4 ratio matches the 800 by 600 photo made in MakePdf; a page 595 wide gets an image of
    // 495 by 371.25.
    const double imgW = w - 100, imgH = imgW * 3 / 4;
    // cm stretches the image's unit square to its size and place; q and Q keep that scaling away
    // from the caption. /Im1 must be the name MakePdf puts into the page's resources.
    std::string s =
        "q " + Num(imgW) + " 0 0 " + Num(imgH) + " 50 " + Num(h - 80 - imgH) + " cm /Im1 Do Q\n";
    s += "BT /F1 14 Tf 0 0 0 rg 50 " + Num(h - 110 - imgH) + " Td " +
         CPdfWriter::LiteralString(std::string(f.name) + " - photo " + std::to_string(page + 1)) +
         " Tj ET\n";
    return s;
}

int MakePdf(const CorpusFile& f, std::vector<uint8_t>& out, std::string& error) {
    CPdfWriter pdf;
    // Object numbers are reserved before the contents are set, because the objects refer to each
    // other: a page names its parent, and the parent lists its pages.
    const int catalog = pdf.Reserve();
    const int pagesObj = pdf.Reserve();
    const int font = pdf.Reserve();
    const int info = pdf.Reserve();
    std::string kids;
    for (int i = 0; i < f.pages; ++i) {
        const int pageObj = pdf.Reserve();
        const int contentObj = pdf.Reserve();
        std::string resources = "/Font << /F1 " + std::to_string(font) + " 0 R >>";
        std::string content;
        if (f.variant == 1) {
            const int imageObj = pdf.Reserve();
            CRaster photo(800, 600, 3);
            DrawPhoto(photo, "PHOTO " + std::to_string(i + 1), static_cast<int>(Hash(f.name)) + i);
            std::vector<uint8_t> jpeg;
            if (!CJpegWriter::Encode(photo, 80, 96, jpeg, error)) {
                return 0;
            }
            // The dictionary has to agree with the raster above, 800 by 600 in three channels.
            // DCTDecode lets the JPEG bytes go in as they are.
            pdf.SetStream(imageObj,
                          "/Type /XObject /Subtype /Image /Width 800 /Height 600 "
                          "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                          jpeg);
            resources += " /XObject << /Im1 " + std::to_string(imageObj) + " 0 R >>";
            content = ImagePageContent(f, i);
        } else {
            content = DrawnPageContent(f, i);
        }
        pdf.SetStream(contentObj, "", content);
        pdf.SetObject(pageObj, "<< /Type /Page /Parent " + std::to_string(pagesObj) +
                                   " 0 R /MediaBox [0 0 " + std::to_string(f.width) + " " +
                                   std::to_string(f.height) + "] /Resources << " + resources +
                                   " >> /Contents " + std::to_string(contentObj) + " 0 R >>");
        // Builds the list of page references: pages numbered 5 and 8 give "5 0 R 8 0 R".
        kids += (kids.empty() ? "" : " ") + std::to_string(pageObj) + " 0 R";
    }
    pdf.SetObject(catalog, "<< /Type /Catalog /Pages " + std::to_string(pagesObj) + " 0 R >>");
    // Set after the loop, when the list of pages is complete.
    pdf.SetObject(pagesObj,
                  "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(f.pages) + " >>");
    // Helvetica is one of PDF's standard fonts, so no font file is embedded.
    pdf.SetObject(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                        "/Encoding /WinAnsiEncoding >>");
    // Both dates come from the table and not from the clock, so they are the same on each run.
    pdf.SetObject(info, "<< /Title " + CPdfWriter::LiteralString(f.name) +
                            " /Producer (Arkleto mkcorpus) /CreationDate (" + PdfDate(f.mtime) +
                            ") /ModDate (" + PdfDate(f.mtime) + ") >>");
    return pdf.Finish(catalog, info, out, error);
}

int MakeText(const CorpusFile& f, std::vector<uint8_t>& out) {
    std::string text = "Sample document box\n"
                       "===================\n\n"
                       "This box holds sample scans for trying Arkleto without a printer:\n"
                       "JPEG pictures, CCITT Group 4 TIFF pages and PDF documents.\n\n"
                       "File: ";
    text += f.name;
    text += "\n";
    out.assign(text.begin(), text.end());
    return 1;
}

// Reads errno, so it has to be called straight after the failing call, before anything else can
// change it.
std::string ErrnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

timespec Seconds(int64_t t) {
    return timespec{static_cast<time_t>(t), 0};
}

// Sets the access and the modification time to the same value.
int SetTimes(int fd, int64_t mtime) {
    const timespec times[2] = {Seconds(mtime), Seconds(mtime)};
    return ::futimens(fd, times) == 0;
}

// Calls `produce(fd)` to fill a new file, then stamps its time.
template <typename Producer>
int WriteFileWith(const std::string& path, int64_t mtime, std::string& error, Producer produce) {
    CUniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.Get() < 0) {
        error = ErrnoText("cannot create", path);
        return 0;
    }
    // produce must return 0 with errno set when it fails, since the message is built from it. The
    // file then stays as far as it was written.
    if (!produce(fd.Get())) {
        error = ErrnoText("cannot write", path);
        return 0;
    }
    // After the writing, because each write would move the modification time again.
    if (!SetTimes(fd.Get(), mtime)) {
        error = ErrnoText("cannot set the time of", path);
        return 0;
    }
    // Closed by hand and checked, because a file system may report a failed write at this point,
    // and a destructor could not pass that on.
    if (!fd.Close()) {
        error = ErrnoText("cannot close", path);
        return 0;
    }
    return 1;
}

int WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, int64_t mtime,
               std::string& error) {
    return WriteFileWith(path, mtime, error,
                         [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
}

int MakeBox(const std::string& root, const char* box, std::string& error) {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::path(root) / box;
    // Creates the root as well when it is missing, and a folder that already exists is no error.
    // With ec, file system errors come back as a code instead of an exception.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot create " + dir.string() + ": " + ec.message();
        return 0;
    }
    return 1;
}

int StampBox(const std::string& root, const char* box, int64_t mtime, std::string& error) {
    const std::string dir = root + "/" + box;
    const timespec times[2] = {Seconds(mtime), Seconds(mtime)};
    if (::utimensat(AT_FDCWD, dir.c_str(), times, 0) != 0) {
        error = ErrnoText("cannot set the time of", dir);
        return 0;
    }
    return 1;
}

// Incompressible filler (xorshift64*), so compression on the way cannot
// flatter a throughput figure.
class Filler {
public:
    // The state must never be 0, because the shifts and XORs would keep it there; setting the
    // lowest bit rules that out.
    explicit Filler(uint64_t seed) : m_state(seed | 1) {}
    void Fill(std::vector<uint8_t>& buf) {
        size_t i = 0;
        for (; i + 8 <= buf.size(); i += 8) {
            const uint64_t v = Next();
            std::memcpy(buf.data() + i, &v, 8);
        }
        // The last 0 to 7 bytes come from one more number: 20 bytes take two whole numbers and
        // half of a third. It is drawn even when nothing is left, so skipping it would change
        // later output.
        const uint64_t v = Next();
        std::memcpy(buf.data() + i, &v, buf.size() - i);
    }

private:
    uint64_t Next() {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        // The product is returned but not stored, so the multiplication doesn't affect the
        // sequence of states.
        return m_state * 2685821657736338717ull;
    }
    uint64_t m_state;
};

constexpr int64_t kBenchTime = Utc(2006, 3, 15, 15, 0);

} // namespace

std::string CorpusManyFileName(int index, std::string_view extension) {
    char buf[32];
    // Padding to six digits makes names sort in number order up to 999999, the most WriteManyFiles
    // accepts. Index 12 gives "file000012.bin".
    std::snprintf(buf, sizeof buf, "file%06d.", index);
    return buf + std::string(extension);
}

bool IsValidCorpusExtension(std::string_view extension) {
    // With at most 8 characters, a name from CorpusManyFileName has up to 19 bytes for the indexes
    // WriteManyFiles uses, within the limit of 31.
    if (extension.empty() || extension.size() > 8) {
        return false;
    }
    return std::all_of(extension.begin(), extension.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// The span refers to a static table, so it stays valid for the whole run.
std::span<const CorpusBox> StandardCorpusBoxes() {
    return kBoxes;
}

std::span<const CorpusFile> StandardCorpusFiles() {
    return kFiles;
}

bool IsValidCorpusBoxName(std::string_view name) {
    return BoxNameOk(name);
}

bool IsValidCorpusFileName(std::string_view name) {
    return FileNameOk(name);
}

int MakeCorpusFile(const CorpusFile& file, std::vector<uint8_t>& bytes, std::string& error) {
    // Needed because callers reuse the buffer: the Empty kind returns without touching it, and
    // would otherwise keep the previous file's bytes.
    bytes.clear();
    switch (file.kind) {
    case CorpusKind::Jpeg:
        return MakeJpeg(file, bytes, error);
    case CorpusKind::Tiff:
        return MakeTiff(file, bytes, error);
    case CorpusKind::Pdf:
        return MakePdf(file, bytes, error);
    case CorpusKind::Text:
        return MakeText(file, bytes);
    case CorpusKind::Empty:
        return 1;
    }
    error = "unknown corpus file kind";
    return 0;
}

int WriteStandardCorpus(const std::string& root, std::string& error) {
    // All folders come first, because WriteBytes opens its file without creating the folder.
    for (const CorpusBox& box : kBoxes) {
        if (!MakeBox(root, box.name, error)) {
            return 0;
        }
    }
    std::vector<uint8_t> bytes;
    for (const CorpusFile& f : kFiles) {
        if (!MakeCorpusFile(f, bytes, error) ||
            !WriteBytes(root + "/" + f.box + "/" + f.name, bytes, f.mtime, error)) {
            return 0;
        }
    }
    // Last, because writing a file moves its folder's time.
    for (const CorpusBox& box : kBoxes) {
        if (!StampBox(root, box.name, box.mtime, error)) {
            return 0;
        }
    }
    return 1;
}

int WriteBigFile(const std::string& root, int megabytes, std::string& error) {
    if (megabytes < 1) {
        error = "the big file needs at least 1 MiB";
        return 0;
    }
    if (!MakeBox(root, kCorpusBigBox, error)) {
        return 0;
    }
    // One MiB is refilled for each round, so memory use doesn't grow with the size of the file.
    std::vector<uint8_t> chunk(1 << 20);
    Filler filler(0x5EED0B16ull);
    const std::string path = root + "/" + kCorpusBigBox + "/" + kCorpusBigFile;
    const int ok = WriteFileWith(path, kBenchTime, error, [&](int fd) {
        for (int i = 0; i < megabytes; ++i) {
            filler.Fill(chunk);
            if (!WriteAll(fd, chunk.data(), chunk.size())) {
                return 0;
            }
        }
        return 1;
    });
    // The box is stamped after the file is complete, and not at all if writing failed.
    return ok && StampBox(root, kCorpusBigBox, kBenchTime, error);
}

int WriteManyFiles(const std::string& root, int count, int kilobytes, std::string& error,
                   const std::vector<std::string>& extensions) {
    if (count < 1 || count > 999999 || kilobytes < 1) {
        error = "many files need a count of 1 to 999999 and a size of at least 1 KiB";
        return 0;
    }
    // all_of accepts an empty list, so that case is tested separately; it would also make the
    // modulo below divide by zero.
    if (extensions.empty() ||
        !std::all_of(extensions.begin(), extensions.end(),
                     [](const std::string& e) { return IsValidCorpusExtension(e); })) {
        error = "an extension has 1 to 8 letters or digits";
        return 0;
    }
    if (!MakeBox(root, kCorpusManyBox, error)) {
        return 0;
    }
    std::vector<uint8_t> buf(static_cast<size_t>(kilobytes) * 1024);
    Filler filler(0x5EED3A11ull);
    const std::string dir = root + "/" + kCorpusManyBox + "/";
    for (int i = 1; i <= count; ++i) {
        // The generator runs on from file to file instead of starting again, so the files differ
        // in content.
        filler.Fill(buf);
        // Files count from 1 but extensions from 0: with "jpg" and "pdf", files 1 and 3 get "jpg"
        // and file 2 "pdf".
        const std::string& extension =
            extensions[static_cast<std::size_t>(i - 1) % extensions.size()];
        // Each file is dated one second after the one before, so sorting by time gives the same
        // order as sorting by number.
        if (!WriteBytes(dir + CorpusManyFileName(i, extension), buf, kBenchTime + i, error)) {
            return 0;
        }
    }
    return StampBox(root, kCorpusManyBox, kBenchTime, error);
}
