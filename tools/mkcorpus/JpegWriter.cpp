#include "JpegWriter.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// libjpeg reports fatal errors by calling error_exit, which must not return;
// we jump back to the caller, which holds only trivially destructible state.
struct JumpingErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void JumpOnError(j_common_ptr cinfo) {
    auto* mgr = reinterpret_cast<JumpingErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, mgr->message);
    std::longjmp(mgr->jump, 1);
}

struct EncodeState {
    jpeg_compress_struct cinfo;
    JumpingErrorManager err;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

// Kept free of C++ objects with destructors because of the longjmp.
int EncodeInto(EncodeState& st, const CRaster& raster, int quality, int dotsPerInch) {
    st.cinfo.err = jpeg_std_error(&st.err.pub);
    st.err.pub.error_exit = JumpOnError;
    st.err.message[0] = '\0';
    if (setjmp(st.err.jump)) {
        jpeg_destroy_compress(&st.cinfo);
        return 0;
    }
    jpeg_create_compress(&st.cinfo);
    jpeg_mem_dest(&st.cinfo, &st.buffer, &st.size);
    st.cinfo.image_width = static_cast<JDIMENSION>(raster.Width());
    st.cinfo.image_height = static_cast<JDIMENSION>(raster.Height());
    st.cinfo.input_components = raster.Channels();
    st.cinfo.in_color_space = raster.Channels() == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&st.cinfo);
    jpeg_set_quality(&st.cinfo, quality, TRUE);
    st.cinfo.density_unit = 1; // dots per inch
    st.cinfo.X_density = static_cast<UINT16>(dotsPerInch);
    st.cinfo.Y_density = static_cast<UINT16>(dotsPerInch);
    // Integer DCT: the same bytes whichever SIMD path the machine takes.
    st.cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&st.cinfo, TRUE);
    while (st.cinfo.next_scanline < st.cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(raster.Row(static_cast<int>(st.cinfo.next_scanline)));
        jpeg_write_scanlines(&st.cinfo, &row, 1);
    }
    jpeg_finish_compress(&st.cinfo);
    jpeg_destroy_compress(&st.cinfo);
    return 1;
}

} // namespace

int CJpegWriter::Encode(const CRaster& raster, int quality, int dotsPerInch,
                        std::vector<uint8_t>& out, std::string& error) {
    EncodeState st{};
    const int ok = EncodeInto(st, raster, quality, dotsPerInch);
    if (ok) {
        out.insert(out.end(), st.buffer, st.buffer + st.size);
    } else {
        error = std::string("JPEG encoding failed: ") + st.err.message;
    }
    std::free(st.buffer);
    return ok;
}
