#include "slimdoc/SlimdocConverter.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "slimdoc/TempOutputFile.h"

namespace {

constexpr int kProgressTotal = 100;

// Thrown from inside qpdf's writer to end it when the caller says stop.
struct CStopRequested {};

class CProgressRelay : public QPDFWriter::ProgressReporter {
public:
    explicit CProgressRelay(CSlimdocConverter& converter) : m_converter(converter) {}
    void reportProgress(int percent) override { m_converter.ReportWriting(percent); }

private:
    CSlimdocConverter& m_converter;
};

// The source opened for reading only when it is a regular file: a FIFO or
// a device would block or never end.
FILE* OpenSource(const std::string& path, long long& size) {
    // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer; it is
    // cleared again below, once fstat has shown a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    FILE* file = nullptr;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flags >= 0 &&
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0)
        file = ::fdopen(fd, "rb");
    // fdopen owns the descriptor only when it succeeds, so the other paths close it here.
    if (!file)
        ::close(fd);
    size = st.st_size;
    return file;
}

int ResultForQpdf(const QPDFExc& error) {
    switch (error.getErrorCode()) {
    case qpdf_e_password:
        return SLIMDOC_ERROR_PASSWORD;
    case qpdf_e_unsupported:
        return SLIMDOC_ERROR_UNSUPPORTED;
    // A system error during the write counts as a write failure; ConvertChecked handles the same
    // code itself while the source is being opened.
    case qpdf_e_system:
        return SLIMDOC_ERROR_WRITE;
    case qpdf_e_damaged_pdf:
    case qpdf_e_pages:
    case qpdf_e_object:
        return SLIMDOC_ERROR_SOURCE_DAMAGED;
    default:
        return SLIMDOC_ERROR_INTERNAL;
    }
}

// Whether the written file opens without repair and holds the source's
// pages, as a reader will need: qpdf reports some faults of what it writes
// (a source whose trailer lacks /Size gives a broken cross-reference
// stream) only as warnings.
bool ReadsBack(const std::string& path, std::size_t pages) {
    try {
        QPDF written;
        written.setSuppressWarnings(true);
        written.setAttemptRecovery(false);
        written.processFile(path.c_str());
        return QPDFPageDocumentHelper(written).getAllPages().size() == pages;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

// Recompressed streams must not come out larger than the usual best.
void UseBestCompression() {
    // The level is one setting for the whole process, so it is set once, whichever thread converts
    // first.
    static std::once_flag once;
    std::call_once(once, [] { Pl_Flate::setCompressionLevel(9); });
}

} // namespace

void CSlimdocConverter::Report(int done) {
    // For example 60 followed by 20 reports 60 again, so a second write pass does not move the
    // display back.
    m_lastDone = std::max(m_lastDone, std::clamp(done, 0, kProgressTotal));
    if (m_progress && m_progress(m_lastDone, kProgressTotal, m_user) != 0)
        throw CStopRequested{};
}

void CSlimdocConverter::ReportWriting(int percent) {
    Report(percent);
}

int CSlimdocConverter::Convert(const char* source, const char* destination) {
    if (!source || !destination || !*source || !*destination)
        return SLIMDOC_ERROR_ARGUMENT;
    try {
        return ConvertChecked(source, destination);
    } catch (const CStopRequested&) {
        return SLIMDOC_STOPPED;
    } catch (const std::bad_alloc&) {
        return SLIMDOC_ERROR_MEMORY;
    } catch (...) {
        return SLIMDOC_ERROR_INTERNAL;
    }
}

int CSlimdocConverter::ConvertChecked(const std::string& source, const std::string& destination) {
    Report(0);
    UseBestCompression();

    QPDF pdf;
    pdf.setSuppressWarnings(true);
    long long sourceSize = 0;
    FILE* input = OpenSource(source, sourceSize);
    if (!input)
        return SLIMDOC_ERROR_SOURCE_READ;
    try {
        pdf.processFile(source.c_str(), input, true);
    } catch (const QPDFExc& error) {
        return error.getErrorCode() == qpdf_e_system ? SLIMDOC_ERROR_SOURCE_READ
                                                     : ResultForQpdf(error);
    } catch (const std::runtime_error&) {
        return SLIMDOC_ERROR_SOURCE_DAMAGED;
    }
    std::size_t pages = 0;
    try {
        pages = QPDFPageDocumentHelper(pdf).getAllPages().size();
    } catch (const QPDFExc& error) {
        return ResultForQpdf(error);
    } catch (const std::runtime_error&) {
        return SLIMDOC_ERROR_SOURCE_DAMAGED;
    }

    CTempOutputFile output;
    if (!output.Create(destination))
        return SLIMDOC_ERROR_CREATE;
    int result = WriteCompact(pdf, output, true);
    // Linearizing adds about a kilobyte of tables: on a small document that
    // outweighs what the rewrite saves, and a slimmer file is the point.
    if (result == SLIMDOC_OK && output.Size() > sourceSize) {
        if (!output.Restart())
            return SLIMDOC_ERROR_WRITE;
        result = WriteCompact(pdf, output, false);
    }
    if (result != SLIMDOC_OK)
        return result;
    if (!output.Finish())
        return SLIMDOC_ERROR_WRITE;
    // A file no reader can open is no conversion; the destination stays.
    if (!ReadsBack(output.Path(), pages))
        return SLIMDOC_ERROR_SOURCE_DAMAGED;
    if (!output.Commit())
        return SLIMDOC_ERROR_REPLACE;
    return SLIMDOC_OK;
}

int CSlimdocConverter::WriteCompact(QPDF& pdf, CTempOutputFile& output, bool linearize) {
    // CStopRequested and bad_alloc match none of the handlers below and pass on to Convert.
    // QPDFExc has to be caught first because it is itself a runtime_error.
    try {
        QPDFWriter writer(pdf);
        // false leaves the stream open, since Size, Restart and Finish still need it.
        writer.setOutputFile(output.Path().c_str(), output.Stream(), false);
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.setCompressStreams(true);
        writer.setDecodeLevel(qpdf_dl_generalized);
        writer.setRecompressFlate(true);
        writer.setLinearization(linearize);
        writer.registerProgressReporter(std::make_shared<CProgressRelay>(*this));
        writer.write();
    } catch (const QPDFExc& error) {
        return ResultForQpdf(error);
    } catch (const std::logic_error&) {
        // qpdf's consistency checks on objects it could not read.
        return SLIMDOC_ERROR_SOURCE_DAMAGED;
    } catch (const std::runtime_error&) {
        // Damage found while copying objects, or the output stream failing.
        return std::ferror(output.Stream()) ? SLIMDOC_ERROR_WRITE : SLIMDOC_ERROR_SOURCE_DAMAGED;
    }
    return SLIMDOC_OK;
}
