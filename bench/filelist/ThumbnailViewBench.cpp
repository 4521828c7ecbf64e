// ark_thumbnail_view_bench [--files N] [--pause MS]: thumbnail mode over a
// box of N A4 scans (default 500: colour JPEG pages, bilevel TIFF pages and
// one-page PDFs with a photograph, drawn by the corpus writer) on arkmfp at
// 127.0.0.1, with the session's pause between commands set to MS (default
// 0). The document and the view run as in the program, on Qt's offscreen
// platform unless QT_QPA_PLATFORM says otherwise.
//
// Measured from the connect event (list, reload, job start):
//   - the time until every item in sight has its picture (or has failed);
//   - the time until every item has;
//   - the longest stall of the user-interface thread while pictures stream
//     in: the largest lateness of a 2 ms timer;
//   - then, scrolling a screen at a time, the worst repaint;
//   - peak memory (VmHWM) over the resident size before the box was listed.
// Goals: pictures in sight within 1 s at pause 0, no stall over 50 ms.

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Corpus.h"
#include "FileListBenchHost.h"
#include "MfpServer.h"
#include "app/AppEvents.h"
#include "app/ViewModes.h"
#include "app/gui/QtNotifyTarget.h"
#include "cache/LocalCache.h"
#include "config/AppSettings.h"
#include "filelist/FileListModel.h"
#include "filelist/gui/ArkletoDoc.h"
#include "filelist/gui/FileItemModel.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/ThumbnailDelegate.h"
#include "foliant/Foliant.h"
#include "session/FtpSession.h"
#include "util/ResourceLibrary.h"

namespace fs = std::filesystem;

namespace {

constexpr double kVisibleGoalMs = 1000.0;
constexpr double kStallGoalMs = 50.0;
constexpr int kTickMs = 2;
constexpr const char* kBox = "SCANS";
constexpr double kLimitSeconds = 300.0;

// The three kinds of A4 page, each drawn once and copied under N names.
bool WriteScans(const std::string& root, int files, std::string& error) {
    const CorpusFile kinds[] = {
        {kBox, "a.jpg", CorpusKind::Jpeg, 1240, 1754, 3, 1, 0, 150, 1136073600},
        {kBox, "a.tif", CorpusKind::Tiff, 2480, 3508, 1, 1, 1, 300, 1136073600},
        {kBox, "a.pdf", CorpusKind::Pdf, 595, 842, 0, 1, 1, 0, 1136073600},
    };
    std::vector<uint8_t> bytes[3];
    for (int kind = 0; kind < 3; ++kind) {
        if (MakeCorpusFile(kinds[kind], bytes[kind], error) != 1)
            return false;
    }
    const fs::path box = fs::path(root) / kBox;
    fs::create_directories(box);
    for (int i = 0; i < files; ++i) {
        // Two JPEG, two TIFF, one PDF in every five.
        const int kind = (i % 5) / 2;
        char name[32];
        std::snprintf(name, sizeof name, "scan%04d.%s", i + 1,
                      kind == 0   ? "jpg"
                      : kind == 1 ? "tif"
                                  : "pdf");
        std::ofstream out(box / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes[kind].data()),
                  static_cast<std::streamsize>(bytes[kind].size()));
        if (!out) {
            error = "cannot write the scans";
            return false;
        }
    }
    return true;
}

bool HasOutcome(const CFileListModel& model, int id) {
    const FileItem* item = model.ItemById(id);
    return item == nullptr || item->jobState != kJobStateNew;
}

} // namespace

int main(int argc, char** argv) {
    int files = 500;
    int pauseMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--files" && i + 1 < argc)
            files = std::atoi(argv[++i]);
        else if (arg == "--pause" && i + 1 < argc)
            pauseMs = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: ark_thumbnail_view_bench [--files N] [--pause MS]\n");
            return 2;
        }
    }
    if (files < 1 || files > 9999 || pauseMs < 0) {
        std::fprintf(stderr, "ark_thumbnail_view_bench: --files 1..9999, --pause 0 or more\n");
        return 2;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    CResourceLibrary resources;
    if (!LoadBenchResources(resources))
        return 1;
    const bool pdf = Foliant_Initialize() == 1;

    CTempDir root;
    CTempDir work;
    std::string error;
    const auto drawStart = std::chrono::steady_clock::now();
    if (!WriteScans(root.Path(), files, error)) {
        std::fprintf(stderr, "corpus: %s\n", error.c_str());
        return 1;
    }
    const double drawMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - drawStart)
            .count();
    CMfpServer server;
    MfpServerOptions options;
    options.root = root.Path();
    options.maxSeconds = 900;
    if (!server.Start(options)) {
        std::fprintf(stderr, "arkmfp: %s\n", server.Error().c_str());
        return 1;
    }

    CFileListBenchHost host;
    CQtNotifyTarget notify([&host](int kind, int id) { host.session.HandleNotify(kind, id); });
    CFtpSession& session = host.session;
    (void)session.Create(&notify);
    if (!host.OpenBox(server.Address(), kBox, pauseMs, work.Path()))
        return 1;
    host.settings.SetDisplayMode(ToInt(DisplayMode::kThumbnails));
    host.settings.SetThumbnailType(2);
    host.settings.SetPdfLibraryStarted(pdf ? 1 : 0);

    CArkletoDoc document(host);
    host.document = &document;
    QWidget window;
    host.MountView(window);
    window.show();
    if (document.OnEvent(kEventStartup, 0, 0) != 1) {
        std::fprintf(stderr, "the document did not start\n");
        return 1;
    }
    CFileListModel& model = document.Model();
    CFileListView& view = *document.View();
    QApplication::processEvents();

    // The user-interface thread's lateness, sampled by a fast timer.
    double worstStallMs = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kTickMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        worstStallMs =
            std::max(worstStallMs, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6 - kTickMs);
        sinceTick.restart();
    });

    const long residentBefore = StatusKb("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";
    QElapsedTimer clock;
    clock.start();
    if (document.OnEvent(kEventConnected, 0, 0) != 1) {
        std::fprintf(stderr, "the list did not load\n");
        return 1;
    }
    const double listedMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    sinceTick.start();
    ticker.start();

    QListView* icons = view.IconView();
    const auto visibleIds = [&] {
        std::vector<int> ids;
        const QRect sight = icons->viewport()->rect();
        for (int row = 0; row < view.ItemModel()->rowCount(); ++row) {
            if (icons->visualRect(view.ItemModel()->index(row, 0)).intersects(sight))
                ids.push_back(view.ItemModel()->IdAt(row));
        }
        return ids;
    };
    const std::vector<int> inSight = visibleIds();
    double visibleMs = -1;
    double allMs = -1;
    int done = 0;
    while (static_cast<double>(clock.elapsed()) < kLimitSeconds * 1000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (visibleMs < 0 && std::all_of(inSight.begin(), inSight.end(),
                                         [&](int id) { return HasOutcome(model, id); })) {
            // The pictures in sight are painted before this counts.
            icons->viewport()->repaint();
            visibleMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        }
        done = 0;
        for (int id = 0; id < model.Count(); ++id)
            done += HasOutcome(model, id) ? 1 : 0;
        if (done == model.Count()) {
            icons->viewport()->repaint();
            allMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    ticker.stop();
    int pictures = 0;
    int failed = 0;
    for (int id = 0; id < model.Count(); ++id) {
        const FileItem* item = model.ItemById(id);
        pictures += item->hasThumbnail != 0 ? 1 : 0;
        failed += item->jobState == kJobStateFailed ? 1 : 0;
    }
    // Scrolling through the whole box a screen at a time once every picture
    // is there: the worst repaint (PDF pages render on first sight).
    QScrollBar* bar = icons->verticalScrollBar();
    double worstScrollMs = 0;
    int screens = 0;
    for (int value = 0;; value += icons->viewport()->height()) {
        bar->setValue(std::min(value, bar->maximum()));
        QElapsedTimer paint;
        paint.start();
        icons->viewport()->repaint();
        worstScrollMs = std::max(worstScrollMs, static_cast<double>(paint.nsecsElapsed()) / 1e6);
        ++screens;
        if (value >= bar->maximum())
            break;
    }
    const long peak = StatusKb("VmHWM");

    std::printf("box of %d A4 scans (2/5 JPEG 1240x1754 colour, 2/5 TIFF 2480x3508 bilevel, "
                "1/5 PDF), drawn in %.0f ms; pause %d ms; QPA %s; PDF %s\n",
                files, drawMs, pauseMs, qgetenv("QT_QPA_PLATFORM").constData(), pdf ? "on" : "off");
    std::printf("  %-46s %9.1f ms\n", "connect event (listing, reload, job start)", listedMs);
    std::printf("  %-46s %9.1f ms  (%.2fx the %.0f ms goal)  %zu items\n",
                "every item in sight has its picture", visibleMs, visibleMs / kVisibleGoalMs,
                kVisibleGoalMs, inSight.size());
    std::printf("  %-46s %9.1f ms  (%d of %d done, %d pictures, %d failed)\n",
                "every item has its picture", allMs, done, model.Count(), pictures, failed);
    std::printf("  %-46s %9.1f ms  (%.2fx the %.0f ms goal)\n", "longest user-interface stall",
                worstStallMs, worstStallMs / kStallGoalMs, kStallGoalMs);
    std::printf("  %-46s %9.1f ms  (%.2fx the %.0f ms goal)  %d screens\n",
                "worst repaint scrolling a screen at a time", worstScrollMs,
                worstScrollMs / kStallGoalMs, kStallGoalMs, screens);
    std::printf("  peak memory: %.1f MB over the %.1f MB resident before; %d pictures kept "
                "scaled\n",
                static_cast<double>(peak - residentBefore) / 1024.0,
                static_cast<double>(residentBefore) / 1024.0,
                view.Thumbnails() != nullptr ? view.Thumbnails()->CachedPictures() : 0);
    std::printf("goals: pictures in sight %s, stalls %s\n",
                visibleMs >= 0 && visibleMs <= kVisibleGoalMs ? "met" : "MISSED",
                worstStallMs <= kStallGoalMs && worstScrollMs <= kStallGoalMs ? "met" : "MISSED");
    session.Logout();
    Foliant_Uninitialize();
    return allMs >= 0 ? 0 : 1;
}
