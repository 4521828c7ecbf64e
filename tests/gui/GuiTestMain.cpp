// The GUI tests run on Qt's offscreen platform with QStandardPaths in its
// test mode, so that nothing reaches a display or the real home.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>

#include <cstdlib>
#include <cstring>

// "--grab-screen FILE": the screenshot test runs this program again on the
// X server under test to save the whole screen as a PNG file.
int GrabScreen(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QGuiApplication application(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return 1;
    return screen->grabWindow(0).save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--grab-screen") == 0)
        return GrabScreen(argc, argv);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
