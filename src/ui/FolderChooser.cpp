/*
 * Gives callers one entry point for picking a folder, behind which the picker can be replaced
 * while the program runs. ChooseFolder calls the installed function when one is set and otherwise
 * opens Qt's own directory dialog.
 */
#include "ui/FolderChooser.h"

#include <QFileDialog>

#include "ui/NotifyGate.h"
#include "ui/ResourceQt.h"

namespace {

FolderChooser& InstalledChooser() {
    // Built on first use, so it is ready even when a chooser is set during static initialisation.
    static FolderChooser chooser;
    return chooser;
}

} // namespace

bool BrowseForFolder(std::string& result, const std::string& startFolder, const std::string& title,
                     QWidget* owner) {
    CNotifyGate::CHold hold;
    const QString chosen = QFileDialog::getExistingDirectory(owner, CResourceQt::FromUtf8(title),
                                                             CResourceQt::FromUtf8(startFolder),
                                                             QFileDialog::ShowDirsOnly);
    // Qt returns an empty string on cancel; result then keeps the caller's value.
    if (chosen.isEmpty())
        return false;
    result = chosen.toStdString();
    return true;
}

void SetFolderChooser(FolderChooser chooser) {
    InstalledChooser() = std::move(chooser);
}

bool ChooseFolder(std::string& result, const std::string& startFolder, const std::string& title,
                  QWidget* owner) {
    if (InstalledChooser())
        return InstalledChooser()(result, startFolder, title, owner);
    return BrowseForFolder(result, startFolder, title, owner);
}
