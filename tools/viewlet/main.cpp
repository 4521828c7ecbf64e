// viewlet: the viewer program Arkleto starts on a fetched document.
#include <cstdio>

#include <QApplication>

#include "ViewerLaunch.h"
#include "ViewerWindow.h"
#include "a11yguard/AccessibilityGuard.h"
#include "util/VersionInfo.h"

ARK_VERSION_BLOCK(viewlet_version_block, VIEWLET_VERSION, "Ark Toolkit document viewer");

int main(int argc, char** argv) {
    CViewerLaunch launch;
    if (!launch.ParseArguments(argc, argv)) {
        std::fputs(CViewerLaunch::Usage(), stderr);
        return 2;
    }
    launch.ReadEnvironment();
    // Qt sees no argument of ours: a printer file name such as "-style"
    // must never be taken for one of its options.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    CAccessibilityGuard::Install();
    QApplication::setApplicationName(QStringLiteral("viewlet"));
    CViewerWindow window(launch);
    window.ApplyGeometry();
    window.show();
    window.OpenDocument();
    return QApplication::exec();
}
