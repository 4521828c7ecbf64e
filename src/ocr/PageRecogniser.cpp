#include "ocr/PageRecogniser.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/renderer.h>

#include "ocr/OcrErrors.h"

struct CPageRecogniser::Shared {
    int pageCount = 0;
    const Loader* loader = nullptr;
    tesseract::TessPDFRenderer* renderer = nullptr;
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex lock;
    std::condition_variable turnChanged;
    int turn = 0; // the page whose turn it is at the renderer
    std::vector<int> rendered;
    std::vector<int> unreadable;
    int recognised = 0;
    CErrorInfo error;

    void Fail(const CErrorInfo& why) {
        std::lock_guard<std::mutex> guard(lock);
        if (!failed.exchange(true))
            error = why;
        turnChanged.notify_all();
    }
};

void CPageRecogniser::PixFree::operator()(Pix* pix) const {
    pixDestroy(&pix);
}

CPageRecogniser::CPageRecogniser(const SOcrOptions& options, std::string dataFolder)
    : m_options(options), m_dataFolder(std::move(dataFolder)) {}

int CPageRecogniser::WorkerCount(int pageCount) const {
    int jobs = m_options.jobs;
    if (jobs <= 0)
        jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(1, std::min(jobs, pageCount));
}

namespace {

// False when Tesseract cannot be started for these languages.
bool StartEngine(tesseract::TessBaseAPI& api, const std::string& folder,
                 const std::string& languages) {
    // Some of Tesseract's parameters are process-wide (the debug file among
    // them) and Init reads and sets them: engines start one at a time, and
    // the process-wide one is set once, before any page is recognised.
    static std::mutex startLock;
    static bool debugFileSet = false;
    const std::lock_guard<std::mutex> guard(startLock);
    if (api.Init(folder.c_str(), languages.c_str(), tesseract::OEM_DEFAULT) != 0)
        return false;
    if (!debugFileSet) {
        // Tesseract's notes about each picture belong to no one's terminal.
        debugFileSet = api.SetVariable("debug_file", "/dev/null");
    }
    return true;
}

bool IsSet(const std::atomic<int>* flag) {
    return flag != nullptr && flag->load() != 0;
}

// Tesseract asks this after each word it has read.
bool CancelAsked(void* flag, int) {
    return IsSet(static_cast<const std::atomic<int>*>(flag));
}

// Recognises the page; a page Tesseract refuses keeps an empty text layer, so
// that the renderer still has a result to draw (none).
bool Recognise(tesseract::TessBaseAPI& api, CPageRecogniser::Page& page,
               const std::atomic<int>* cancel) {
    api.SetImage(page.pix.get());
    api.SetInputImage(pixClone(page.pix.get())); // Tesseract takes this reference over
    api.SetInputName(page.inputName.c_str());
    api.SetSourceResolution(page.dpi);
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = &CancelAsked;
    monitor.cancel_this = const_cast<std::atomic<int>*>(cancel);
    if (api.Recognize(cancel != nullptr ? &monitor : nullptr) == 0 && !IsSet(cancel))
        return true;
    if (IsSet(cancel))
        return false;
    api.SetRectangle(0, 0, 1, 1);
    (void)api.Recognize(nullptr);
    return false;
}

} // namespace

void CPageRecogniser::Work(int worker, Shared& shared) const {
    // The pages run in parallel already; Tesseract's own threads would only
    // compete with them. Its loops ask for their thread counts themselves,
    // so no region of this thread may go parallel at all.
    omp_set_num_threads(1);
    omp_set_max_active_levels(0);
    tesseract::TessBaseAPI api;
    if (!StartEngine(api, m_dataFolder, m_options.languages)) {
        shared.Fail(
            CErrorInfo(kOcrEngineFailed,
                       "Tesseract could not start for the languages " + m_options.languages + ".",
                       kStyleStop));
        return;
    }
    for (;;) {
        const int index = shared.next.fetch_add(1);
        if (index >= shared.pageCount || shared.failed)
            return;
        if (IsSet(m_options.cancel)) {
            shared.Fail(CErrorInfo(kOcrCancelled, "The recognition was cancelled.", kStyleStop));
            return;
        }
        Page page;
        CErrorInfo error;
        if (!(*shared.loader)(worker, index, page, error)) {
            shared.Fail(error);
            return;
        }
        bool recognised = false;
        if (page.kind == PageKind::Recognise && page.pix)
            recognised = Recognise(api, page, m_options.cancel);
        // A page cut short by the cancel has no text worth a place.
        if (IsSet(m_options.cancel)) {
            shared.Fail(CErrorInfo(kOcrCancelled, "The recognition was cancelled.", kStyleStop));
            return;
        }
        std::unique_lock<std::mutex> guard(shared.lock);
        shared.turnChanged.wait(guard, [&] { return shared.turn == index || shared.failed; });
        if (shared.failed)
            return;
        if (page.kind == PageKind::Recognise && page.pix) {
            if (!shared.renderer->AddImage(&api)) {
                shared.failed = true;
                shared.error = CErrorInfo(kOcrWriteFailed,
                                          "The PDF of page " + std::to_string(index + 1) +
                                              " could not be written.",
                                          kStyleStop);
            }
            shared.rendered.push_back(index);
            if (recognised)
                ++shared.recognised;
            else
                shared.unreadable.push_back(index + 1);
        } else if (page.kind == PageKind::Unreadable) {
            shared.unreadable.push_back(index + 1);
        }
        ++shared.turn;
        if (m_options.progress)
            m_options.progress(shared.turn, shared.pageCount);
        shared.turnChanged.notify_all();
        guard.unlock();
        api.Clear();
    }
}

int CPageRecogniser::Run(int pageCount, const Loader& loader, const std::string& outputBase,
                         bool textOnly, std::vector<int>& rendered, SOcrResult& result,
                         CErrorInfo& error) {
    tesseract::TessPDFRenderer renderer(outputBase.c_str(), m_dataFolder.c_str(), textOnly);
    if (!renderer.happy() || !renderer.BeginDocument("")) {
        error.Set(kOcrWriteFailed, ("Cannot write " + outputBase + ".pdf.").c_str(), kStyleStop);
        return 0;
    }
    Shared shared;
    shared.pageCount = pageCount;
    shared.loader = &loader;
    shared.renderer = &renderer;
    {
        std::vector<std::jthread> workers;
        const int count = WorkerCount(pageCount);
        workers.reserve(static_cast<std::size_t>(count));
        for (int worker = 0; worker < count; ++worker)
            workers.emplace_back([this, worker, &shared] { Work(worker, shared); });
    }
    if (shared.failed) {
        error = shared.error;
        return 0;
    }
    if (!renderer.EndDocument()) {
        error.Set(kOcrWriteFailed, ("Cannot write " + outputBase + ".pdf.").c_str(), kStyleStop);
        return 0;
    }
    rendered = std::move(shared.rendered);
    result.recognised += shared.recognised;
    result.unreadable.insert(result.unreadable.end(), shared.unreadable.begin(),
                             shared.unreadable.end());
    std::sort(result.unreadable.begin(), result.unreadable.end());
    return 1;
}
