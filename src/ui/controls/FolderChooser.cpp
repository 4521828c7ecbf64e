/*
 * Routes folder picking through a replaceable function. ChooseFolder calls the installed one and
 * falls back to the CFolderBrowseDlg window when none is set, passing arguments and return value
 * through unchanged.
 */
#include "ui/controls/FolderChooser.h"

#include "ui/controls/FolderBrowseDlg.h"

namespace {

FolderChooser& InstalledChooser() {
    static FolderChooser chooser;
    return chooser;
}

} // namespace

bool BrowseForFolder(std::string& result, const std::string& startFolder, const std::string& title,
                     QWidget* owner) {
    return CFolderBrowseDlg::Browse(result, startFolder, title, owner);
}

void SetFolderChooser(FolderChooser chooser) {
    InstalledChooser() = std::move(chooser);
}

bool ChooseFolder(std::string& result, const std::string& startFolder, const std::string& title,
                  QWidget* owner) {
    // An empty std::function tests false, which is how the default comes back.
    if (InstalledChooser())
        return InstalledChooser()(result, startFolder, title, owner);
    return BrowseForFolder(result, startFolder, title, owner);
}
