#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ocr/OcrOptions.h"
#include "ocr/OcrResult.h"
#include "util/ErrorInfo.h"

struct Pix;

// Recognises the pages of one document on worker threads, each with its own
// Tesseract, and hands them in page order to Tesseract's PDF renderer, which
// writes OUTPUTBASE.pdf: the page pictures with an invisible text layer, or
// with textOnly the text layer alone at the pictures' page size.
class CPageRecogniser {
public:
    struct PixFree {
        void operator()(Pix* pix) const;
    };
    using PixPtr = std::unique_ptr<Pix, PixFree>;

    enum class PageKind { Recognise, LeaveOut, Unreadable };
    struct Page {
        PageKind kind = PageKind::Recognise;
        PixPtr pix;
        int dpi = 0;
        // The file the renderer may take the picture's bytes from as they are.
        std::string inputName;
    };
    // Fills `page` for the page at `index` (from 0) on worker `worker`; 0 with
    // `error` set ends the whole document.
    using Loader = std::function<int(int worker, int index, Page& page, CErrorInfo& error)>;

    CPageRecogniser(const SOcrOptions& options, std::string dataFolder);

    // Workers that Run will start for `pageCount` pages.
    int WorkerCount(int pageCount) const;
    // `rendered` receives the indices of the pages the PDF holds, in order;
    // result.unreadable and result.recognised are filled.
    [[nodiscard]] int Run(int pageCount, const Loader& loader, const std::string& outputBase,
                          bool textOnly, std::vector<int>& rendered, SOcrResult& result,
                          CErrorInfo& error);

private:
    struct Shared;
    void Work(int worker, Shared& shared) const;

    SOcrOptions m_options;
    std::string m_dataFolder;
};
