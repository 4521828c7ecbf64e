/*
 * Checks the small system helpers: platform facts, environment block length, trace output,
 * printf-style formatting, version blocks and command routing. The program defines a version block
 * of its own, which the tests read back from the running program and through its file; other
 * blocks are written into temporary files. The trace and command tests install a process-wide sink
 * and take it out again at their end, so that later tests start without one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>

#include "TestSupport.h"
#include "util/CommandSink.h"
#include "util/DebugTrace.h"
#include "util/EnvBlock.h"
#include "util/OsVersion.h"
#include "util/PrintfFormat.h"
#include "util/VersionInfo.h"
#include "util/VersionReader.h"

// This test program's own version block, as a program of the toolkit
// defines one.
ARK_VERSION_BLOCK(test_util_version_block, "7, 6, 5, 4", "Arkleto utility tests");

namespace {

// Global, because the trace sink is a plain function and has no object to keep the text in.
std::string g_traced;
void CaptureTrace(const char* text) {
    g_traced = text;
}

TEST(SystemInfo, PlatformFactsKeepTheComparedValues) {
    EXPECT_NE(GetOsVersion() & kOsSupportedBit, 0);
    EXPECT_EQ(GetFreeResourcePercent(), 99);
    EXPECT_TRUE(HasEnoughResources());
}

TEST(SystemInfo, EnvBlockLength) {
    EXPECT_EQ(EnvBlockLength(nullptr), -1);
    // "A=1" with its zero is 4 bytes and "B=22" with its zero is 5; the zero that ends the literal
    // is the tenth and closes the block.
    EXPECT_EQ(EnvBlockLength("A=1\0B=22\0"), 10); // both final zeros count
    EXPECT_EQ(EnvBlockLength("\0"), 2);
    static const char block[] = "VersionSystem=1, 0, 0, 0\0VersionResource=1, 0, 0, 0\0";
    // The array's size includes the zero the compiler adds behind the last one written, which is
    // the block's closing zero.
    EXPECT_EQ(EnvBlockLength(block), static_cast<long>(sizeof block));
}

TEST(SystemInfo, DebugTraceIsCutAt1024) {
    SetDebugTraceSink(CaptureTrace);
    DebugTrace("[ %s <-- ] :%s\n", "10.0.0.5", "NOOP");
    EXPECT_EQ(g_traced, "[ 10.0.0.5 <-- ] :NOOP\n");
    const std::string longText(3000, 'x');
    DebugTrace("%s", longText.c_str());
    // Of 3000 characters 1024 reach the sink; the rest is dropped.
    EXPECT_EQ(g_traced.size(), 1024u);
    SetDebugTraceSink(nullptr);
}

// FormatV takes a va_list, so this wrapper turns the ordinary arguments of a test into one and
// closes it after use.
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return text;
}

TEST(PrintfFormat, GivesTheWholeText) {
    EXPECT_EQ(Format("%06d, [%03d]  %s", 7, 42, "done"), "000007, [042]  done");
    // 5002 characters must come back in full, unlike the trace above, which cuts. A null format
    // gives empty text.
    const std::string longText(5000, 'y');
    EXPECT_EQ(Format("<%s>", longText.c_str()), "<" + longText + ">");
    EXPECT_EQ(Format(""), "");
    EXPECT_EQ(Format(nullptr), "");
}

TEST(VersionStrings, BlocksAreFoundInFiles) {
    CTempFolder folder;
    // A file carrying a block among other bytes, like a program file.
    static const char block[] = ARK_VERSION_MARKER "ProductVersion\0"
                                                   "2, 3, 4, 5\0"
                                                   "FileDescription\0"
                                                   "Sample\0";
    // The block is copied with its size, because a string built from the bare array would end at
    // the first zero. The size also takes in the literal's own final zero, so an empty string
    // follows "Sample" and ends the list.
    std::string content = std::string(100, '\x01') + std::string(block, sizeof block) + "tail";
    WriteTextFile(folder / "prog", content);
    std::string value;
    ASSERT_TRUE(GetVersionString(folder / "prog", "ProductVersion", value));
    EXPECT_EQ(value, "2, 3, 4, 5");
    ASSERT_TRUE(GetVersionString(folder / "prog", "FileDescription", value));
    EXPECT_EQ(value, "Sample");
    // A key the block doesn't have still succeeds and empties the value. Failure is kept for files
    // that are missing or hold no well-formed block.
    value = "x";
    ASSERT_TRUE(GetVersionString(folder / "prog", "Comments", value));
    EXPECT_EQ(value, "");

    WriteTextFile(folder / "plain", "no block here");
    EXPECT_FALSE(GetVersionString(folder / "plain", "ProductVersion", value));
    // A marker without a well-formed block behind it counts as none.
    WriteTextFile(folder / "broken", std::string(ARK_VERSION_MARKER) + "Key");
    EXPECT_FALSE(GetVersionString(folder / "broken", "ProductVersion", value));
    EXPECT_FALSE(GetVersionString(folder / "missing", "ProductVersion", value));
}

TEST(VersionStrings, OwnVersionHasTheProductForm) {
    std::string version;
    ASSERT_TRUE(GetOwnVersionString("ProductVersion", version));
    // Three commas mean four numbers, as in "7, 6, 5, 4".
    EXPECT_EQ(std::count(version.begin(), version.end(), ','), 3) << version;
    std::string description;
    ASSERT_TRUE(GetOwnVersionString("FileDescription", description));
    EXPECT_FALSE(description.empty());
}

// The running program's block comes from its version section in memory; the
// program file answers the same from that section.
TEST(VersionStrings, OwnBlockComesFromTheVersionSection) {
    std::string value;
    ASSERT_TRUE(GetOwnVersionString("ProductVersion", value));
    EXPECT_EQ(value, "7, 6, 5, 4");
    ASSERT_TRUE(GetOwnVersionString("FileDescription", value));
    EXPECT_EQ(value, "Arkleto utility tests");
    ASSERT_TRUE(GetOwnVersionString("Comments", value));
    EXPECT_EQ(value, "");
    // On Linux this path names the running program's own file, so the same block is now found by
    // the reader for files.
    ASSERT_TRUE(GetVersionString("/proc/self/exe", "FileDescription", value));
    EXPECT_EQ(value, "Arkleto utility tests");
}

class CCountingSink : public ICommandSink {
public:
    bool PostCommand(unsigned id) override {
        posted = id;
        return true;
    }
    // Accepts a single id, so that both a true and a false answer can be seen coming back through
    // RouteCommandToApp.
    bool RouteCommand(unsigned id, unsigned) override { return id == 32771; }
    unsigned posted = 0;
};

TEST(Commands, RoutedThroughTheSink) {
    // With no sink set there is no one to take the command, and the call reports false.
    EXPECT_FALSE(PostCommand(32840));
    CCountingSink sink;
    SetCommandSink(&sink);
    EXPECT_TRUE(PostCommand(32840));
    EXPECT_EQ(sink.posted, 32840u);
    EXPECT_TRUE(RouteCommandToApp(32771, 0));
    EXPECT_FALSE(RouteCommandToApp(1, 0));
    // The sink is a local object, so the pointer to it must be taken out before the test returns.
    SetCommandSink(nullptr);
}

} // namespace
