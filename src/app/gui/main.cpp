// arkleto: the desktop program.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "a11yguard/AccessibilityGuard.h"
#include "app/AppCore.h"
#include "app/gui/ArkletoApp.h"
#include "app/gui/CleaningShell.h"
#include "app/gui/TerminationWatch.h"
#include "ui/frame/MainFrame.h"
#include "ui/frame/SplashWnd.h"
#include "util/VersionInfo.h"
#include "util/VersionReader.h"

#ifndef ARKLETO_VERSION
#define ARKLETO_VERSION "1, 0, 0, 0"
#endif

ARK_VERSION_BLOCK(arkleto_version_block, ARKLETO_VERSION, "Ark Toolkit");

namespace {

std::vector<std::string> Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

// Every mouse button and key press passes the splash first, which hides
// itself; the event then goes on as usual.
class CSplashFilter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        CSplashWnd::SplashPreTranslate(event);
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    // Printed and done, before any window: as every program on the system.
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::string version;
        std::printf("arkleto %s\n", GetOwnVersionString("ProductVersion", version)
                                        ? DottedVersion(version).c_str()
                                        : "unknown");
        return 0;
    }
    // A cleaning run at logon needs no window; without a display it also
    // needs no connection to one.
    if (CAppCore::IsCleanRun(Arguments(argc, argv)) && !HasDisplay()) {
        CAppCore core;
        CCleaningShell shell;
        return core.Start(Arguments(argc, argv), shell) == StartOutcome::kFailed ? 1 : 0;
    }

    QApplication application(argc, argv);
    CAccessibilityGuard::Install();
    QApplication::setApplicationName(QStringLiteral("arkleto"));
    QApplication::setDesktopFileName(QStringLiteral(ARKLETO_DESKTOP_ID));
    CSplashFilter splashFilter;
    application.installEventFilter(&splashFilter);

    CArkletoApp app;
    const StartOutcome outcome = app.Start(Arguments(argc, argv));
    if (outcome != StartOutcome::kRun)
        return outcome == StartOutcome::kFailed ? 1 : 0;
    CTerminationWatch termination([&app] {
        if (app.Frame() != nullptr && !app.Frame()->close() && !app.IsShutDown())
            app.Frame()->Activate();
    });
    return QApplication::exec();
}
