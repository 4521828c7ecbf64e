#pragma once

#include <QPointer>
#include <QWidget>

#include "filelist/FileOpsUi.h"

// What a person sees of the file operations, in Qt: the rename and save
// dialogs over the main window, the viewer started without waiting, the
// desktop's opener, and the screen and caption of the main window.
class CFileOpsUiQt : public IFileOpsUi {
public:
    // The longest wait for the opener; one still running by then counts as
    // started.
    static constexpr int kOpenerWaitMs = 2000;

    // The main window the dialogs belong to and whose screen counts; may
    // be null (the primary screen then).
    void SetMainWindow(QWidget* window) { m_window = window; }

    [[nodiscard]] int AskNewName(const std::string& name, std::string& newName) override;
    [[nodiscard]] int AskSavePath(const SaveDialogRequest& request, std::string& path) override;
    [[nodiscard]] int AskFolder(const std::string& start, std::string& folder) override;
    [[nodiscard]] int StartDetached(const std::vector<std::string>& argv,
                                    const std::vector<std::string>& environment) override;
    [[nodiscard]] int RunOpener(const std::string& path) override;
    ScreenArea Screen() override;
    [[nodiscard]] int CaptionHeight() override;

    // The program RunOpener starts; tests put a script of their own here.
    void SetOpenerProgram(const std::string& program) { m_opener = program; }

private:
    QPointer<QWidget> m_window;
    std::string m_opener = "xdg-open";
};
