#include <gtest/gtest.h>

#include <QGuiApplication>

// The library draws with QPainter and uses the clipboard: both want a
// QGuiApplication, here on the display-less platform.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
