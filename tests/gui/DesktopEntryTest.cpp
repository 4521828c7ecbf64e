// The desktop entry and the icons that cmake --install puts in place.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QImage>

#include <cstdlib>
#include <string>

#include "TestSupport.h"

TEST(DesktopEntry, ValidatesAndStartsTheProgram) {
    const std::string entry = std::string(ARK_SOURCE_DIR) + "/packaging/arkleto.desktop";
    const std::string text = ReadTextFile(entry);
    // The newlines on both sides make this match a whole line, so an entry such as Exec=arkleto
    // with arguments after it would fail.
    EXPECT_NE(text.find("\nExec=arkleto\n"), std::string::npos);
    EXPECT_NE(text.find("\nIcon=arkleto\n"), std::string::npos);
    // The skip comes after the text checks, so those still count on a machine without the
    // validator.
    if (::access("/usr/bin/desktop-file-validate", X_OK) != 0)
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    const std::string command = "/usr/bin/desktop-file-validate '" + entry + "' 2>&1";
    const int status = std::system(command.c_str());
    // WEXITSTATUS has a meaning only if the shell exited normally, so this must hold before the
    // next check.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DesktopEntry, IconsAreDrawnAtEverySize) {
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string path = std::string(ARK_ICON_DIR) + "/" + std::to_string(size) + "x" +
                                 std::to_string(size) + "/apps/arkleto.png";
        const QImage image(QString::fromStdString(path));
        // Must be fatal, since the pixel reads below need a loaded image.
        ASSERT_FALSE(image.isNull()) << path;
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "transparent corner";
        // For size 16 this reads pixel (8, 8). Alpha runs from 0 to 255, so anything above 200
        // passes as opaque.
        EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 200) << "opaque middle";
    }
    EXPECT_NE(
        ReadTextFile(std::string(ARK_SOURCE_DIR) + "/packaging/icons/arkleto.svg").find("<svg"),
        std::string::npos);
}
