#pragma once

#include <functional>
#include <string>

class QWidget;

// The folder chooser: the folder tree dialog owned by owner, starting
// at startFolder, titled with title. True and the chosen folder's path
// when the person chose one, false when cancelled.
[[nodiscard]] bool BrowseForFolder(std::string& result, const std::string& startFolder,
                                   const std::string& title, QWidget* owner);

// The chooser the dialogs call; tests put their own in place. An empty
// function restores BrowseForFolder.
using FolderChooser = std::function<bool(std::string& result, const std::string& startFolder,
                                         const std::string& title, QWidget* owner)>;
void SetFolderChooser(FolderChooser chooser);
[[nodiscard]] bool ChooseFolder(std::string& result, const std::string& startFolder,
                                const std::string& title, QWidget* owner);
