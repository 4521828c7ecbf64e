#pragma once

#include <string>
#include <vector>

// A rectangle on the screen in pixels.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// What the save dialog of the PDF conversion is given.
struct SaveDialogRequest {
    std::string folder;       // where it starts
    std::string proposedName; // the file's name
    std::string filter;       // ";;"-separated, as Qt takes it
};

// What a person sees of the file operations: the dialogs, the programs the
// operations start and the screen they place windows on. The GUI implements
// it; tests record the calls instead.
class IFileOpsUi {
public:
    virtual ~IFileOpsUi() = default;

    // Shows the rename dialog for name; 1 with the accepted new name, 0 when
    // cancelled.
    [[nodiscard]] virtual int AskNewName(const std::string& name, std::string& newName) = 0;
    // Shows the save dialog; 1 with the chosen absolute path, 0 when
    // cancelled.
    [[nodiscard]] virtual int AskSavePath(const SaveDialogRequest& request, std::string& path) = 0;
    // Asks for a folder to copy files into, starting at start; 1 with the
    // chosen absolute path, 0 when cancelled or not offered.
    [[nodiscard]] virtual int AskFolder(const std::string& start, std::string& folder) {
        (void)start;
        (void)folder;
        return 0;
    }
    // Starts a program that nobody waits for, with argv (argv[0] the
    // program) and extra environment entries NAME=VALUE on top of the
    // block given; 1 when it started.
    [[nodiscard]] virtual int StartDetached(const std::vector<std::string>& argv,
                                            const std::vector<std::string>& environment) = 0;
    // Runs the desktop's opener on path and waits a short while: its exit
    // code, kOpenerRunning while it still runs, kOpenerMissing when it
    // could not be started.
    [[nodiscard]] virtual int RunOpener(const std::string& path) = 0;
    // The screen under the main window.
    virtual ScreenArea Screen() = 0;
    // The height of a window caption in the current style.
    [[nodiscard]] virtual int CaptionHeight() = 0;

    static constexpr int kOpenerRunning = -1;
    static constexpr int kOpenerMissing = -2;
};
