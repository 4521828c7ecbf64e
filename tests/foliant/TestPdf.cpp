/*
 * Builds the PDF documents the Foliant tests open, in memory, and writes them to disk. MakeTestPdf
 * and MakePagelessPdf lay out objects with CPdfWriter and share Finish, which turns them into a
 * string. EncryptTestPdf takes such a string through qpdf and returns a locked copy, and
 * WriteBytes stores any of them as a file.
 */
#include "TestPdf.h"

#include <cstdint>
#include <fstream>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "PdfWriter.h"

namespace {

// A writer error is not reported here: the caller gets an empty string.
std::string Finish(const CPdfWriter& writer, int catalog) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!writer.Finish(catalog, 0, bytes, error))
        return {};
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TestPage HalfBlackPage(int width, int height, int rotate) {
    return {width, height, rotate, true};
}

std::string MakeTestPdf(const std::vector<TestPage>& pages) {
    CPdfWriter writer;
    // Object numbers are reserved before any object is written, because the references run both
    // ways: a page names the tree as its parent, and the tree lists its pages.
    const int catalog = writer.Reserve();
    const int tree = writer.Reserve();
    std::string kids;
    for (const TestPage& page : pages) {
        const int pageObject = writer.Reserve();
        const int content = writer.Reserve();
        const std::string w = std::to_string(page.width);
        const std::string h = std::to_string(page.height);
        // PDF measures y upwards from the bottom, so a rectangle from 0 0 covers the lower half.
        // For 612 x 792 the stream is "0 g 0 0 612 396.000000 re f". /Rotate turns the finished
        // page, black half included.
        writer.SetStream(content, "",
                         page.halves
                             ? "0 g 0 0 " + w + " " + std::to_string(page.height / 2.0) + " re f\n"
                             : std::string());
        writer.SetObject(pageObject, "<< /Type /Page /Parent " + std::to_string(tree) +
                                         " 0 R /MediaBox [0 0 " + w + " " + h + "] /Rotate " +
                                         std::to_string(page.rotate) + " /Contents " +
                                         std::to_string(content) + " 0 R >>");
        kids += std::to_string(pageObject) + " 0 R ";
    }
    writer.SetObject(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
    // The tree is written last, when kids holds a reference to every page. An empty list gives the
    // same tree as MakePagelessPdf.
    writer.SetObject(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                               std::to_string(pages.size()) + " >>");
    return Finish(writer, catalog);
}

std::string MakePagelessPdf() {
    CPdfWriter writer;
    const int catalog = writer.Reserve();
    const int tree = writer.Reserve();
    writer.SetObject(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
    writer.SetObject(tree, "<< /Type /Pages /Kids [] /Count 0 >>");
    return Finish(writer, catalog);
}

std::string EncryptTestPdf(const std::string& pdf, const char* userPassword) {
    QPDF source;
    source.setSuppressWarnings(true);
    // qpdf reads from this memory without copying it, so pdf must stay alive until the writer is
    // done.
    source.processMemoryFile("plain", pdf.data(), pdf.size());
    QPDFWriter writer(source);
    writer.setOutputMemory();
    // Encryption has to be set before write(). The owner password is fixed, as the tests only vary
    // the one needed for opening.
    writer.setR6EncryptionParameters(userPassword, "owner", true, true, true, true, true, true,
                                     qpdf_r3p_full, true);
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    // The size is passed because encrypted data can contain zero bytes.
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered data may fail to reach the disk only when flushed, so the flush comes before the
    // check. A file that could not be opened also ends up here as false.
    return static_cast<bool>(out.flush());
}
