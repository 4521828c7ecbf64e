// ark_filelist_bench [--files N] [--runs R] [--warm]: the file list of a box
// of N files (default 5000, names by mkcorpus's many files as .jpg, .tif
// and .pdf, scrambled times and sizes) on arkmfp at 127.0.0.1.
//
// Measured, each the median of R runs (default 7):
//   - the listing alone (LIST, transfer and parse in the session);
//   - the Qt-free refresh (the model's load, sort, selection and cache
//     budget check, listing included); its part after the listing's
//     arrival is the difference of the two medians, and its steps are
//     timed one by one as well;
//   - the first paint: the refresh event through the document to the
//     painted details view (grab() of the window), listing included, and
//     its part after the arrival;
//   - every sort key in both orders: the model's sort alone, and the sort
//     event through the document to the painted view;
//   - the name filter, one keystroke at a time (every prefix of a name
//     typed in capitals): the model's filter alone, and the filter through
//     the view to the painted view;
//   - peak memory (VmHWM) over the resident size before the box was listed.
// Goals: first paint within 200 ms of the listing's arrival, every sort
// within 50 ms, every keystroke of the filter within 16 ms. --warm fills the box's cache folder
// with a copy of every file first, so that the budget check walks a full cache. Runs on Qt's
// offscreen platform unless QT_QPA_PLATFORM says otherwise (e.g. xcb under
// Xvfb).

#include <QApplication>
#include <QHeaderView>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Corpus.h"
#include "FileListBenchHost.h"
#include "MfpServer.h"
#include "app/AppEvents.h"
#include "app/ViewModes.h"
#include "cache/LocalCache.h"
#include "config/AppSettings.h"
#include "filelist/FileListModel.h"
#include "filelist/gui/ArkletoDoc.h"
#include "filelist/gui/FileItemModel.h"
#include "filelist/gui/FileListView.h"
#include "session/FtpSession.h"
#include "session/NotifyPump.h"
#include "util/ResourceLibrary.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kPaintGoalMs = 200.0;
constexpr double kSortGoalMs = 50.0;
// A keystroke in the filter field within one frame at 60 Hz.
constexpr double kFilterGoalMs = 16.0;
constexpr const char* kSortKeyNames[] = {"name", "date", "size", "type"};

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median of runs of step, in ms.
double TimeMedian(int runs, const std::function<void()>& step) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        step();
        times.push_back(MsSince(start));
    }
    return Median(times);
}

// Starts the peak resident size afresh (Linux 4.0 and later).
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void Report(const char* what, double ms, double goalMs) {
    if (goalMs > 0)
        std::printf("  %-44s %8.2f ms  (%.2fx the %.0f ms goal)\n", what, ms, ms / goalMs, goalMs);
    else
        std::printf("  %-44s %8.2f ms\n", what, ms);
}

// Scrambles the many files' times and sizes (sparse growth), so that no
// sort key follows the names.
void ScrambleBox(const std::string& box, int files) {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const auto& item : fs::directory_iterator(box)) {
        fs::resize_file(item.path(), 1 + next() % (2u << 20));
        fs::last_write_time(
            item.path(), base + std::chrono::minutes(next() % (static_cast<uint64_t>(files) * 60)));
    }
}

} // namespace

int main(int argc, char** argv) {
    int files = 5000;
    int runs = 7;
    bool warm = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--files" && i + 1 < argc)
            files = std::atoi(argv[++i]);
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (arg == "--warm")
            warm = true;
        else {
            std::fprintf(stderr, "usage: ark_filelist_bench [--files N] [--runs R] [--warm]\n");
            return 2;
        }
    }
    if (files < 1 || files > 999999 || runs < 1) {
        std::fprintf(stderr, "ark_filelist_bench: --files 1..999999, --runs 1 or more\n");
        return 2;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    CResourceLibrary resources;
    if (!LoadBenchResources(resources))
        return 1;

    CTempDir root;
    CTempDir work;
    std::string error;
    if (WriteManyFiles(root.Path(), files, 1, error, {"jpg", "tif", "pdf"}) != 1) {
        std::fprintf(stderr, "mkcorpus: %s\n", error.c_str());
        return 1;
    }
    ScrambleBox(root.Path() + "/" + kCorpusManyBox, files);
    CMfpServer server;
    MfpServerOptions options;
    options.root = root.Path();
    options.maxSeconds = 600;
    if (!server.Start(options)) {
        std::fprintf(stderr, "arkmfp: %s\n", server.Error().c_str());
        return 1;
    }

    CFileListBenchHost host;
    CNotifyPump pump;
    CFtpSession& session = host.session;
    (void)session.Create(&pump);
    if (!host.OpenBox(server.Address(), kCorpusManyBox, 0, work.Path()))
        return 1;
    host.settings.SetDisplayMode(ToInt(DisplayMode::kDetails));
    host.settings.SetSortKey(0);
    host.settings.SetSortMode(0);

    CArkletoDoc document(host);
    host.document = &document;
    QWidget window;
    host.MountView(window);
    window.show();
    if (document.OnEvent(kEventStartup, 0, 0) != 1 ||
        document.OnEvent(kEventConnected, 0, 0) != 1) {
        std::fprintf(stderr, "the document did not start\n");
        return 1;
    }
    CFileListModel& model = document.Model();
    CFileListView& view = *document.View();
    QApplication::processEvents();

    if (warm) {
        // A copy of every listed file in the box's cache folder.
        std::vector<BoxFileEntry> entries;
        int listed = 0;
        (void)session.GetFileList(listed, entries);
        for (const BoxFileEntry& entry : entries) {
            std::string path;
            if (host.cache.GetCachedPath(path, entry.name, 1) == 1)
                std::ofstream(path) << std::string(1024, 'x');
        }
    }

    // Measured from an empty list.
    model.Clear();
    document.OnEvent(kEventClearItems, 0, 0);
    ResetPeak();
    const long residentBefore = StatusKb("VmRSS");
    std::vector<int> ids;
    std::vector<BoxFileEntry> entries;
    int listed = 0;

    // The listing alone and the Qt-free refresh with it.
    const double listMs = TimeMedian(runs, [&] { (void)session.GetFileList(listed, entries); });
    const double refreshMs = TimeMedian(runs, [&] { (void)model.RefreshIds(ids, 0, 0, 1); });
    const int shown = model.Count();

    // The refresh's steps after the arrival, one by one.
    int kept = 0;
    const double filterMs = TimeMedian(runs, [&] {
        kept = 0;
        for (const BoxFileEntry& entry : entries)
            kept += CFileListModel::KeepsEntry(entry) ? 1 : 0;
    });
    const double pathsMs = TimeMedian(runs, [&] {
        std::string path;
        for (const BoxFileEntry& entry : entries)
            host.cache.GetCachedPath(path, entry.name, 0);
    });
    const double budgetMs = TimeMedian(runs, [&] {
        std::vector<std::string> names;
        names.reserve(entries.size());
        for (const BoxFileEntry& entry : entries)
            names.emplace_back(entry.name);
        model.Cache().PurgeBox(names);
        model.Cache().GetFreeMB();
    });
    std::vector<FileItem> items;
    for (int id = 0; id < shown; ++id)
        items.push_back(*model.ItemById(id));
    entries.clear();
    entries.shrink_to_fit();

    // The refresh event through the document to the painted details view.
    const auto paint = [&] {
        QApplication::processEvents();
        (void)window.grab();
    };
    const double paintMs = TimeMedian(runs, [&] {
        document.OnEvent(kEventRefresh, 0, 0);
        paint();
    });
    const int rows = view.ItemModel()->rowCount();

    std::printf("box of %d files, %d shown (%d rows painted), %d runs each, QPA %s%s\n", files,
                shown, rows, runs, qgetenv("QT_QPA_PLATFORM").constData(),
                warm ? ", a copy of every file in the cache" : ", empty cache");
    std::printf("listing and refresh (Qt-free):\n");
    Report("listing alone (LIST, transfer, parse)", listMs, 0);
    Report("refresh with the listing", refreshMs, 0);
    Report("refresh after the arrival (difference)", refreshMs - listMs, 0);
    Report("  filter (name check)", filterMs, 0);
    Report("  cached paths", pathsMs, 0);
    Report("  sort by name",
           TimeMedian(runs,
                      [&] {
                          std::vector<int> order(static_cast<std::size_t>(shown));
                          for (int i = 0; i < shown; ++i)
                              order[static_cast<std::size_t>(i)] = i;
                          CFileListModel::SortIds(items, order, 0, 0);
                      }),
           0);
    Report("  budget check (purge and cache walk)", budgetMs, 0);
    std::printf("first paint:\n");
    Report("refresh event to painted view, with listing", paintMs, 0);
    Report("listing's arrival to painted view", paintMs - listMs, kPaintGoalMs);

    std::printf("sorts (model alone / event to painted view):\n");
    double worstSortMs = 0;
    for (int key = 0; key < 4; ++key) {
        for (int order = 0; order < 2; ++order) {
            // Each timed sort starts from another order.
            const auto sortTo = [&](int k, int o) {
                host.settings.SetSortKey(k);
                host.settings.SetSortMode(o);
                document.OnEvent(kEventSortKey, 0, 0);
                paint();
            };
            std::vector<double> modelTimes;
            std::vector<double> viewTimes;
            for (int run = 0; run < runs; ++run) {
                sortTo((key + 1) % 4, 1 - order);
                auto start = Clock::now();
                (void)model.RefreshIds(ids, key, order, 0);
                modelTimes.push_back(MsSince(start));
                sortTo((key + 1) % 4, 1 - order);
                start = Clock::now();
                sortTo(key, order);
                viewTimes.push_back(MsSince(start));
            }
            const double viewMs = Median(viewTimes);
            worstSortMs = std::max(worstSortMs, viewMs);
            char what[64];
            std::snprintf(what, sizeof what, "by %s %s", kSortKeyNames[key],
                          order == 0 ? "ascending" : "descending");
            std::printf("  %-20s model %7.2f ms, to painted view %7.2f ms (%.2fx the %.0f ms "
                        "goal)\n",
                        what, Median(modelTimes), viewMs, viewMs / kSortGoalMs, kSortGoalMs);
        }
    }
    // The filter, one keystroke at a time: each prefix of a name, typed and
    // taken back, from the model alone and through the view to the paint.
    std::printf("filter per keystroke (model alone / to painted view):\n");
    const std::string typed = "FILE0012"; // the names are "file000000.jpg" ...
    double worstFilterMs = 0;
    for (std::size_t length = 1; length <= typed.size(); ++length) {
        const std::string needle = typed.substr(0, length);
        std::vector<int> passed;
        const double modelMs = TimeMedian(runs, [&] { model.FilterIds(ids, needle, passed); });
        std::vector<double> viewTimes;
        for (int run = 0; run < runs; ++run) {
            view.SetFilterText(QString::fromStdString(typed.substr(0, length - 1)));
            paint();
            const auto start = Clock::now();
            view.SetFilterText(QString::fromStdString(needle));
            paint();
            viewTimes.push_back(MsSince(start));
        }
        const double viewMs = Median(viewTimes);
        worstFilterMs = std::max(worstFilterMs, viewMs);
        std::printf("  %-10s %6zu shown  model %7.2f ms, to painted view %7.2f ms (%.2fx the "
                    "%.0f ms goal)\n",
                    ("\"" + needle + "\"").c_str(), passed.size(), modelMs, viewMs,
                    viewMs / kFilterGoalMs, kFilterGoalMs);
    }
    view.SetFilterText(QString());
    paint();
    const long peak = StatusKb("VmHWM");
    std::printf("peak memory: %.1f MB over the %.1f MB resident before the first listing "
                "(%.0f bytes a file); VmHWM %.1f MB\n",
                static_cast<double>(peak - residentBefore) / 1024.0,
                static_cast<double>(residentBefore) / 1024.0,
                shown > 0 ? static_cast<double>(peak - residentBefore) * 1024.0 / shown : 0.0,
                static_cast<double>(peak) / 1024.0);
    std::printf("goals: first paint %s, sorts %s (worst %.2f ms), filter %s (worst %.2f ms)\n",
                paintMs - listMs <= kPaintGoalMs ? "met" : "MISSED",
                worstSortMs <= kSortGoalMs ? "met" : "MISSED", worstSortMs,
                worstFilterMs <= kFilterGoalMs ? "met" : "MISSED", worstFilterMs);
    session.Logout();
    return shown == files && rows == files ? 0 : 1;
}
