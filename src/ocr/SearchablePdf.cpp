/*
 * Builds a searchable PDF in memory and gives it its name only at the end. Make checks languages,
 * input kind and output name before the costly work, then takes one of two paths: a PDF goes whole
 * to CPdfTextOverlay, a picture to MakeFromImages, which runs the recogniser, reads Tesseract's
 * PDF back from the scratch folder and repacks its JPEG streams. Both paths fill the same byte
 * string, which WriteOutput then stores. The scratch folder lasts as long as Make does.
 */
#include "ocr/SearchablePdf.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <leptonica/allheaders.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <zlib.h>

#include "ocr/OcrErrors.h"
#include "ocr/PageRecogniser.h"
#include "ocr/PdfTextOverlay.h"
#include "ocr/TrainedData.h"
#include "util/ReplacingFile.h"

namespace {

// A private folder for Tesseract's files, removed with what it holds.
class CScratchFolder {
public:
    CScratchFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/arkleto-ocr-XXXXXX";
        // mkdtemp puts the real name into the pattern in place, so it is kept only on success. An
        // empty m_path means no folder: Make tests for it and the destructor then removes nothing.
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~CScratchFolder() {
        if (m_path.empty())
            return;
        // Only direct entries are unlinked, and rmdir takes only an empty folder, so what is put
        // in here must be plain files, not subfolders.
        if (DIR* dir = ::opendir(m_path.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    ::unlink((m_path + "/" + entry->d_name).c_str());
            }
            ::closedir(dir);
        }
        ::rmdir(m_path.c_str());
    }
    // A copy would remove the folder while the other object still uses it.
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Returns 0 so that a caller can set the error and leave in one statement.
int Fail(CErrorInfo& error, uint32_t code, const std::string& text) {
    error.Set(code, text.c_str(), kStyleStop);
    return 0;
}

bool ReadAll(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    bytes = std::move(buffer).str();
    return !in.bad();
}

// 0 stands for a file that cannot be opened or counted; MakeFromImages takes it as a read failure.
int PageCount(const std::string& path, CSearchablePdf::Kind kind) {
    if (kind == CSearchablePdf::Kind::Jpeg)
        return 1;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return 0;
    l_int32 count = 0;
    if (tiffGetCount(file, &count) != 0)
        count = 0;
    std::fclose(file);
    return count;
}

// A scanner's JPEG is mostly white paper, which deflate packs far better
// than JPEG's own coding: a JPEG stream that Flate makes a tenth smaller
// goes out as [/FlateDecode /DCTDecode], its JPEG bytes unchanged within.
int PackJpegStreams(std::string& pdfBytes) {
    QPDF pdf;
    // qpdf reads from this buffer without copying it, so pdfBytes must stay unchanged until the
    // writer is done; it is assigned only after that.
    pdf.processMemoryFile("pages", pdfBytes.data(), pdfBytes.size());
    bool changed = false;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (!object.isStream())
            continue;
        QPDFObjectHandle filter = object.getDict().getKey("/Filter");
        // A filter given as an array is passed over, so a stream that is already packed this way
        // is not packed again.
        if (!filter.isName() || filter.getName() != "/DCTDecode")
            continue;
        const std::shared_ptr<Buffer> raw = object.getRawStreamData();
        // The size goes into compress2 as the room available, here zlib's worst case, and comes
        // back as the length used, hence the resize below.
        uLongf size = compressBound(raw->getSize());
        std::string packed(size, '\0');
        // For 100000 raw bytes the limit is 100000 / 10 * 9 = 90000: a result of 90000 is taken,
        // one of 90001 leaves the stream as it was.
        if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, raw->getBuffer(),
                      raw->getSize(), 6) != Z_OK ||
            size > raw->getSize() / 10 * 9)
            continue;
        packed.resize(size);
        // Filters are undone in array order: inflating first gives back the JPEG that the second
        // one decodes.
        QPDFObjectHandle filters = QPDFObjectHandle::newArray();
        filters.appendItem(QPDFObjectHandle::newName("/FlateDecode"));
        filters.appendItem(QPDFObjectHandle::newName("/DCTDecode"));
        object.replaceStreamData(packed, filters, QPDFObjectHandle::newNull());
        changed = true;
    }
    if (!changed)
        return 1;
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    // Streams are written as they stand: the writer neither compresses unfiltered ones nor decodes
    // the filters set above.
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
    pdfBytes.assign(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    return 1;
}

// The pictures as they are under Tesseract's text; a page Leptonica cannot
// decode ends the document, since its picture could not be carried over.
int MakeFromImages(const std::string& input, CSearchablePdf::Kind kind, const std::string& scratch,
                   const SOcrOptions& options, std::string& out, SOcrResult& result,
                   CErrorInfo& error) {
    result.pages = PageCount(input, kind);
    if (result.pages <= 0)
        return Fail(error, kOcrReadFailed, "The pages of " + input + " cannot be read.");
    // The index counts from 0, as pixReadTiff does, and the message adds 1 for the reader. A JPEG
    // has one page, so its index is not needed.
    const CPageRecogniser::Loader loader = [&](int, int index, CPageRecogniser::Page& page,
                                               CErrorInfo& why) {
        Pix* pix = kind == CSearchablePdf::Kind::Jpeg ? pixRead(input.c_str())
                                                      : pixReadTiff(input.c_str(), index);
        if (pix == nullptr)
            return Fail(why, kOcrReadFailed,
                        "Page " + std::to_string(index + 1) + " of " + input + " cannot be read.");
        // The page owns the picture from here on and frees it.
        page.pix.reset(pix);
        // Leptonica gives 0 when the file records no resolution; the option's default then stands
        // in.
        page.dpi = pixGetXRes(pix) > 0 ? pixGetXRes(pix) : options.defaultDpi;
        page.inputName = input;
        return 1;
    };
    CPageRecogniser recogniser(options, CTrainedData::Folder());
    std::vector<int> rendered;
    // A base name without extension: the PDF is read back below as "pages.pdf" in the scratch
    // folder.
    const std::string base = scratch + "/pages";
    if (!recogniser.Run(result.pages, loader, base, false, rendered, result, error))
        return 0;
    if (!ReadAll(base + ".pdf", out))
        return Fail(error, kOcrWriteFailed, "Tesseract's PDF cannot be read back.");
    // qpdf reports trouble by throwing; here it becomes an error and a 0 like the other failures.
    try {
        return PackJpegStreams(out);
    } catch (const std::exception& e) {
        return Fail(error, kOcrWriteFailed, std::string("Tesseract's PDF is unsound: ") + e.what());
    }
}

int OutputExists(const std::string& output, CErrorInfo& error) {
    return Fail(error, kOcrOutputExists,
                output +
                    " exists already: it is not replaced (remove it or write to another folder).");
}

// A file of the same name may be another document: it is never replaced.
int WriteOutput(const std::string& output, const std::string& bytes, CErrorInfo& error) {
    CReplacingFile file;
    if (file.Open(output) && file.Write(bytes.data(), bytes.size()) && file.CommitNew(true))
        return 1;
    // errno still belongs to the step that failed, so no other call may come between. EEXIST means
    // that the name was taken after Make looked.
    if (errno == EEXIST)
        return OutputExists(output, error);
    return Fail(error, kOcrWriteFailed,
                "Cannot write " + output + ": " + std::strerror(errno) + ".");
}

} // namespace

int CSearchablePdf::Make(const std::string& input, const std::string& output,
                         const SOcrOptions& options, SOcrResult& result, CErrorInfo& error) {
    // Cleared first, so an early return leaves nothing of a former run in it.
    result = SOcrResult();
    std::vector<std::string> languages;
    if (!CTrainedData::Check(options.languages, languages, error))
        return 0;
    const Kind kind = KindOf(input);
    if (kind == Kind::Unknown)
        return Fail(error, kOcrUnknownFormat, input + " is no JPEG, TIFF or PDF file.");
    // This early look only saves a long recognition for nothing; a file that appears later is
    // caught by CommitNew in WriteOutput.
    if (::access(output.c_str(), F_OK) == 0)
        return OutputExists(output, error);
    CScratchFolder scratch;
    if (scratch.Path().empty())
        return Fail(error, kOcrWriteFailed,
                    std::string("No temporary folder: ") + std::strerror(errno));
    std::string bytes;
    if (kind == Kind::Pdf) {
        std::string pdf;
        if (!ReadAll(input, pdf))
            return Fail(error, kOcrReadFailed, "Cannot read " + input + ".");
        if (!CPdfTextOverlay::Make(pdf, scratch.Path(), options, bytes, result, error))
            return 0;
    } else if (!MakeFromImages(input, kind, scratch.Path(), options, bytes, result, error)) {
        return 0;
    }
    return WriteOutput(output, bytes, error);
}
