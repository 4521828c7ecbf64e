/*
 * Reads JPEG headers and decodes pictures at a reduced size, with a fresh decoder created and
 * destroyed inside one function each time. Open keeps the header facts; ReducedSize turns a factor
 * into a result size and a decoder scale; Decode checks a request, translates it into a DecodeJob
 * and hands it to RunDecode for the pixel work. Decoder errors, damaged data and stop requests
 * leave the decoder through longjmp and come back as 0. Open and Decode rewind and read the same
 * file stream, so both hold the same mutex throughout.
 */
#include "imaging/JpegReader.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <jerror.h>

#include "imaging/ExifOrientation.h"
#include "imaging/Orientation.h"

namespace {

constexpr std::array<int, 6> kFactors = {1, 2, 4, 8, 16, 32};
// The decoder scales by 1/8 at most; larger factors average boxes of that.
constexpr int kLargestDctReduction = 8;

// Warnings that mean picture data is missing or damaged: a truncated or
// corrupt file fails instead of showing grey or garbled rows.
constexpr std::array<int, 5> kFatalWarnings = {JWRN_JPEG_EOF, JWRN_HIT_MARKER, JWRN_HUFF_BAD_CODE,
                                               JWRN_ARITH_BAD_CODE, JWRN_MUST_RESYNC};

// The decoder's callbacks leave through longjmp, so everything they cross
// is plain data and every buffer comes from the decoder's own pools.
struct DecoderErrors {
    jpeg_error_mgr pub; // first: the decoder sees only this part
    std::jmp_buf jump;
    bool stopped;
};

struct DecoderProgress {
    jpeg_progress_mgr pub; // first
    ImageProgressProc poll;
};

// cinfo->err points at pub, the first member, so the cast gets back to the whole struct. The
// function that called setjmp on this buffer must still be running.
[[noreturn]] void LeaveDecoder(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<DecoderErrors*>(cinfo->err)->jump, 1);
}

// Negative levels are warnings. One from the fatal list ends the decoding; the others are only
// counted, and the decoder carries on.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) {
        return; // trace messages
    }
    const int code = cinfo->err->msg_code;
    if (std::find(kFatalWarnings.begin(), kFatalWarnings.end(), code) != kFatalWarnings.end()) {
        LeaveDecoder(cinfo);
    }
    ++cinfo->err->num_warnings;
}

// Empty on purpose: the library's default writes the message to stderr.
void OutputMessage(j_common_ptr) {}

// Finished passes plus the share of the current one, over all passes. With 1 of 2 passes done and
// the counter at 50 of 200, that is (1 + 0.25) * 100 / 2 = 62.5, returned as 62.
intptr_t PercentDone(const jpeg_progress_mgr& p) {
    if (p.total_passes <= 0) {
        return 0;
    }
    double pass = p.pass_limit > 0 ? static_cast<double>(p.pass_counter) / p.pass_limit : 0.0;
    pass = std::clamp(pass, 0.0, 1.0);
    const double done = (p.completed_passes + pass) * 100.0 / p.total_passes;
    return static_cast<intptr_t>(std::clamp(done, 0.0, 100.0));
}

void MonitorProgress(j_common_ptr cinfo) {
    // The scan limit comes before the poll and works without one. A small progressive file can ask
    // for a great many passes over the whole picture; ending it here leaves stopped false, so it
    // counts as a failure and not as a stop.
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > CJpegReader::kMaxScans) {
        LeaveDecoder(cinfo);
    }
    auto* progress = reinterpret_cast<DecoderProgress*>(cinfo->progress);
    if (progress->poll != nullptr && progress->poll(PercentDone(progress->pub)) == 0) {
        // Must be set before the jump, because RunDecode copies it to the job where the jump
        // lands.
        reinterpret_cast<DecoderErrors*>(cinfo->err)->stopped = true;
        LeaveDecoder(cinfo);
    }
}

void InstallErrorHandling(jpeg_decompress_struct& cinfo, DecoderErrors& errors) {
    // jpeg_std_error fills the whole of pub with defaults, so the three replacements have to
    // follow it.
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = LeaveDecoder;
    errors.pub.emit_message = EmitMessage;
    errors.pub.output_message = OutputMessage;
}

struct HeaderFacts {
    int width;
    int height;
    int components;
    int orientation;
};

constexpr int kExifMarker = JPEG_APP0 + 1;
// An APP1 segment holds at most this much; the EXIF block is one of them.
constexpr unsigned kLargestSegment = 0xFFFF;

int OrientationOfMarkers(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        // The first EXIF block counts; other APP1 segments hold XMP and such.
        if (m->marker == kExifMarker && m->data != nullptr && m->data_length >= 6 &&
            std::memcmp(m->data, "Exif\0", 6) == 0) {
            // The first block with the signature settles the matter, even when ExifOrientation
            // finds nothing usable in it.
            return ExifOrientation(m->data, m->data_length);
        }
    }
    return kOrientationNormal;
}

int ReadHeaderFacts(FILE* file, HeaderFacts* facts) {
    jpeg_decompress_struct cinfo;
    DecoderErrors errors;
    std::memset(&cinfo, 0, sizeof cinfo);
    std::memset(&errors, 0, sizeof errors);
    InstallErrorHandling(cinfo, errors);
    // Set before the decoder is created, since creation itself can report an error. The zeroed
    // cinfo lets the destroy call cope with a decoder that was never set up.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    std::rewind(file);
    jpeg_stdio_src(&cinfo, file);
    // Has to come before the header is read; otherwise the decoder skips these segments without
    // keeping them.
    jpeg_save_markers(&cinfo, kExifMarker, kLargestSegment);
    jpeg_read_header(&cinfo, TRUE);
    facts->width = static_cast<int>(cinfo.image_width);
    facts->height = static_cast<int>(cinfo.image_height);
    facts->components = cinfo.num_components;
    // The saved markers live in the decoder's memory, so they are examined before it is destroyed.
    facts->orientation = OrientationOfMarkers(cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 1;
}

// All that RunDecode needs, prepared and checked by Decode; stopped is the one field written back.
// denominator times box equals the requested factor.
struct DecodeJob {
    FILE* file;
    int denominator; // the decoder's scale: 1/denominator
    int box;         // then averaged over box x box pixels
    int width;       // result size
    int height;
    int components;      // of the file
    int outComponents;   // bytes per result pixel
    bool screen;         // 32-bit rows with the last byte 255
    uint8_t* top;        // the top result row
    std::ptrdiff_t step; // from one row to the next one down
    std::size_t rowBytes;
    ImageProgressProc poll;
    bool stopped;
};

void AverageBoxRow(const uint32_t* sums, std::size_t count, int area, uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i) {
        // Adding half the area rounds to nearest: a 2 x 2 box with sum 10 gives (10 + 2) / 4 = 3.
        out[i] = static_cast<uint8_t>((sums[i] + static_cast<uint32_t>(area / 2)) /
                                      static_cast<uint32_t>(area));
    }
}

// Adds one decoded line to the running sums, so box calls complete one result row. The line must
// hold at least width * box pixels. Sums stay small: a 4 x 4 box reaches at most 16 * 255 = 4080.
void AddBoxRow(const uint8_t* line, int width, int components, int box, uint32_t* sums) {
    for (int x = 0; x < width; ++x) {
        const uint8_t* src = line + static_cast<std::size_t>(x) * box * components;
        uint32_t* sum = sums + static_cast<std::size_t>(x) * components;
        for (int j = 0; j < box; ++j) {
            for (int c = 0; c < components; ++c) {
                sum[c] += src[j * components + c];
            }
        }
    }
}

// Ink to light for one row of CMYK pixels, in place: blue, green, red, 0.
// Files with Adobe's marker store the inks inverted (255 = no ink), as
// Photoshop writes them.
void CmykToBgr(uint8_t* pixels, std::size_t count, bool inverted, uint8_t last) {
    for (std::size_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;
        // The inks are copied out first, because the results overwrite the same bytes in reversed
        // colour order. Each colour is scaled by the black channel's light: an inverted pixel 200,
        // 100, 50, 128 becomes blue 25, green 50, red 100.
        unsigned light[4];
        for (int c = 0; c < 4; ++c) {
            light[c] = inverted ? p[c] : 255u - p[c];
        }
        const unsigned k = light[3];
        p[0] = static_cast<uint8_t>((light[2] * k + 127) / 255);
        p[1] = static_cast<uint8_t>((light[1] * k + 127) / 255);
        p[2] = static_cast<uint8_t>((light[0] * k + 127) / 255);
        p[3] = last;
    }
}

bool ReadLine(jpeg_decompress_struct& cinfo, JSAMPARRAY line, bool screen) {
    if (jpeg_read_scanlines(&cinfo, line, 1) != 1) {
        return false;
    }
    // Converting each line before it is averaged means that boxes average light, not ink amounts.
    if (cinfo.out_color_space == JCS_CMYK) {
        CmykToBgr(line[0], cinfo.output_width, cinfo.saw_Adobe_marker != 0, screen ? 255 : 0);
    }
    return true;
}

J_COLOR_SPACE OutputSpace(int components, bool screen) {
    // The library does not convert CMYK to RGB, so such files stay at four ink bytes here even for
    // the screen, and ReadLine writes the 255. The pixel size is four bytes either way, as Decode
    // assumes.
    if (screen && components != 4) {
        return JCS_EXT_BGRA; // the decoder sets the last byte to 255
    }
    switch (components) {
    case 1:
        return JCS_GRAYSCALE;
    case 4:
        return JCS_CMYK; // turned into blue, green, red row by row
    default:
        return JCS_EXT_BGR;
    }
}

int RunDecode(DecodeJob* job) {
    jpeg_decompress_struct cinfo;
    DecoderErrors errors;
    DecoderProgress progress;
    std::memset(&cinfo, 0, sizeof cinfo);
    std::memset(&errors, 0, sizeof errors);
    std::memset(&progress, 0, sizeof progress);
    InstallErrorHandling(cinfo, errors);
    if (setjmp(errors.jump)) {
        job->stopped = errors.stopped;
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    // cinfo.mem exists only once the decoder has been created.
    cinfo.mem->max_memory_to_use = CJpegReader::kMaxDecoderMemory;
    progress.pub.progress_monitor = MonitorProgress;
    progress.poll = job->poll;
    cinfo.progress = &progress.pub;
    std::rewind(job->file);
    jpeg_stdio_src(&cinfo, job->file);
    jpeg_read_header(&cinfo, TRUE);
    // Reading the header sets default scale and colour values, so these choices must come after
    // it.
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(job->denominator);
    cinfo.out_color_space = OutputSpace(job->components, job->screen);
    jpeg_calc_output_dimensions(&cinfo);
    // The header is parsed anew here and need not match what Open saw, so the buffer sizes are
    // checked against the real output. The decoder rounds up where ReducedSize rounds down: a
    // width of 1001 at 1/8 decodes to 126 pixels for a result of 125, hence >= and not ==.
    const bool fits = cinfo.num_components == job->components &&
                      cinfo.output_components == job->outComponents &&
                      cinfo.output_width >= static_cast<JDIMENSION>(job->width * job->box) &&
                      cinfo.output_height >= static_cast<JDIMENSION>(job->height * job->box);
    if (!fits) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    jpeg_start_decompress(&cinfo);

    const std::size_t used = static_cast<std::size_t>(job->width) * job->outComponents;
    // Lines go through this scratch row because the decoded line can be wider than the result row.
    // Both buffers belong to the decoder, so destroying it frees them on the jump path too.
    JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
        static_cast<JDIMENSION>(cinfo.output_width * cinfo.output_components), 1);
    uint32_t* sums = nullptr;
    if (job->box > 1) {
        sums = static_cast<uint32_t*>((*cinfo.mem->alloc_large)(
            reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, used * sizeof(uint32_t)));
    }
    int complete = 1;
    for (int y = 0; y < job->height && complete; ++y) {
        uint8_t* dest = job->top + job->step * y;
        if (job->box == 1) {
            complete = ReadLine(cinfo, line, job->screen);
            std::memcpy(dest, line[0], used);
        } else {
            std::memset(sums, 0, used * sizeof(uint32_t));
            for (int k = 0; k < job->box && complete; ++k) {
                complete = ReadLine(cinfo, line, job->screen);
                AddBoxRow(line[0], job->width, job->outComponents, job->box, sums);
            }
            AverageBoxRow(sums, used, job->box * job->box, dest);
        }
        // Decode has made sure that rowBytes is at least used, so the difference cannot wrap.
        std::memset(dest + used, 0, job->rowBytes - used);
    }
    // Rows past the reduced height are never decoded.
    jpeg_destroy_decompress(&cinfo);
    // 0 when a read delivered no line; rows written up to then stay in the caller's buffer.
    return complete;
}

} // namespace

int CJpegReader::Open(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_readMutex);
    m_file.reset(std::fopen(path.c_str(), "rb"));
    if (!m_file) {
        return 0;
    }
    HeaderFacts facts{};
    if (!ReadHeaderFacts(m_file.get(), &facts) || facts.width <= 0 || facts.height <= 0) {
        // With no file kept, ReducedSize and so Decode refuse until a later Open succeeds.
        m_file.reset();
        return 0;
    }
    m_width = facts.width;
    m_height = facts.height;
    m_components = facts.components;
    m_orientation = facts.orientation;
    return 1;
}

int CJpegReader::ReducedSize(int factor, int& width, int& height, int& plan) const {
    if (!m_file || std::find(kFactors.begin(), kFactors.end(), factor) == kFactors.end()) {
        return 0;
    }
    // Partial boxes at the right and bottom edges are dropped: 1000 x 600 by 16 gives 62 x 37. A
    // side shorter than the factor would give 0 and is refused, with the outputs untouched.
    const int w = m_width / factor;
    const int h = m_height / factor;
    if (w <= 0 || h <= 0) {
        return 0;
    }
    width = w;
    height = h;
    plan = std::min(factor, kLargestDctReduction);
    return 1;
}

int CJpegReader::Decode(const ReadRequest& request) {
    std::lock_guard<std::mutex> lock(m_readMutex);
    m_stopped = false;
    int width = 0, height = 0, plan = 0;
    const int outComponents = request.screen ? 4 : m_components;
    // ReducedSize runs before the row length test because it supplies the width. That test also
    // turns away negative strides, and its 64-bit product cannot overflow.
    if (request.top == nullptr || (m_components != 1 && m_components != 3 && m_components != 4) ||
        !ReducedSize(request.factor, width, height, plan) ||
        (request.plan != 0 && request.plan != plan) ||
        request.rowBytes < static_cast<int64_t>(width) * outComponents) {
        return 0;
    }
    DecodeJob job{};
    job.file = m_file.get();
    job.denominator = plan;
    // Factor 32 gives plan 8 and boxes of 4; factor 4 gives plan 4 and box 1, which needs no
    // averaging.
    job.box = request.factor / plan;
    job.width = width;
    job.height = height;
    job.components = m_components;
    job.outComponents = outComponents;
    job.screen = request.screen;
    job.rowBytes = static_cast<std::size_t>(request.rowBytes);
    job.step = request.bottomUp ? -static_cast<std::ptrdiff_t>(request.rowBytes)
                                : static_cast<std::ptrdiff_t>(request.rowBytes);
    // For bottom-up rows the top one lies last in memory: with 3 rows of 8 bytes it starts at 16,
    // and the step of -8 leads to 8 and then 0.
    job.top = request.top + (request.bottomUp ? static_cast<std::ptrdiff_t>(height - 1) *
                                                    static_cast<std::ptrdiff_t>(request.rowBytes)
                                              : 0);
    job.poll = request.progress;
    const int ok = RunDecode(&job);
    m_stopped = job.stopped;
    return ok;
}

int CJpegReader::ReadReduced(int factor, void* bits, int plan, int stride,
                             ImageProgressProc progress) {
    if (plan == 0) {
        return 0; // 0 stands for "any plan" inside only
    }
    ReadRequest request{factor, plan, static_cast<uint8_t*>(bits), stride, true, false, progress};
    return Decode(request);
}

int CJpegReader::ReadForScreen(int factor, uint8_t* top, int bytesPerLine) {
    // Plan 0 skips the plan comparison. Without a progress function the read cannot be stopped by
    // the caller, though the scan limit still holds.
    ReadRequest request{factor, 0, top, bytesPerLine, false, true, nullptr};
    return Decode(request);
}
