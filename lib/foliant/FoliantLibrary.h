#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QFile>
#include <QImage>
#include <poppler-qt6.h>

class QPainter;

// One open file. Members are destroyed bottom-up: the page before its
// document, the document before the file it reads. Records are never moved
// (a member-wise move would replace the file under a live document).
struct DocumentRecord {
    DocumentRecord() = default;
    DocumentRecord(const DocumentRecord&) = delete;
    DocumentRecord& operator=(const DocumentRecord&) = delete;

    int handle = 0;
    std::unique_ptr<QFile> file;
    std::unique_ptr<Poppler::Document> document;
    std::unique_ptr<Poppler::Page> page; // the active page
    int pageCount = 0;
    int activePage = 0;
};

// The library's process-wide state and its operations. Each operation
// returns the export's result and leaves the reason of a failure in the
// internal error; the export layer adds the lock and the last error.
class CFoliantLibrary {
public:
    static CFoliantLibrary& Instance();

    int Initialize();
    void Uninitialize();
    int OpenFile(const char* path);
    int CloseFile(int handle);
    int GetFileInfo(int handle, int* pageCount);
    int GetPageInfo(int handle, int* size);
    int SetActivePage(int handle, int page);
    int GetActivePage(int handle, int* page);
    int DrawPage(int handle, QPainter* painter, int x, int y, int width, int height);
    int CopyToClipboard(int handle, int width, int height, int* copiedWidth, int* copiedHeight);

    int InternalError() const { return m_internalError; }
    // For failures that escape as exceptions.
    void SetInternalError(int code) { m_internalError = code; }

private:
    enum class FitMode { Actual = 0, WholePage = 1, PageWidth = 2 };

    int Fail(int code);
    DocumentRecord* Find(int handle);
    int PageSize(const DocumentRecord& record, int& width, int& height);
    int FitZoom(const DocumentRecord& record, int width, int height, int& zoom, int& pageWidth,
                int& pageHeight);
    // part: in pixels of the fit zoom; pixelRatio: device pixels per pixel.
    static QImage Render(const Poppler::Page& page, int zoom, const QRect& part, double pixelRatio);

    bool m_application = false; // present = initialised
    std::optional<std::vector<std::unique_ptr<DocumentRecord>>> m_documents;
    int32_t m_lastHandle = 0;
    FitMode m_fitMode = FitMode::Actual;
    int m_internalError = 0;
};
