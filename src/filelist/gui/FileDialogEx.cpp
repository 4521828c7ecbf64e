/*
 * A save dialog that checks and corrects the chosen name in accept() before the base class sees
 * it. The constructor sets the folder, the filters and the proposed name, and SetReadOnlyCheck has
 * to be called before the dialog runs to have an effect. ChosenPath then reads the result.
 */
#include "filelist/gui/FileDialogEx.h"

#include "filelist/FileOpsRules.h"
#include "ui/resource/ResourceQt.h"
#include "util/FileSystem.h"
#include "util/MessagePresenter.h"
#include "util/MessageReport.h"
#include "util/Paths.h"

namespace {
// A message box with only an OK button and no icon.
constexpr uint32_t kStyleOkOnly = 0;
} // namespace

CFileDialogEx::CFileDialogEx(const std::string& folder, const std::string& proposedName,
                             const std::string& filter, QWidget* parent)
    : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    if (!filter.empty())
        setNameFilters(CResourceQt::FromUtf8(filter).split(QStringLiteral(";;")));
    // A folder that is empty or no longer exists gives way to the home folder.
    const std::string start = folder.empty() || !IsFolder(folder) ? GetHomeFolder() : folder;
    setDirectory(CResourceQt::FromUtf8(start));
    // After setDirectory, since a bare name is resolved against the dialog's current folder.
    if (!proposedName.empty())
        selectFile(CResourceQt::FromUtf8(proposedName));
}

void CFileDialogEx::SetReadOnlyCheck(bool on, const std::string& message) {
    m_readOnlyCheck = on;
    m_readOnlyMessage = message;
}

std::string CFileDialogEx::ChosenPath() const {
    if (result() != QDialog::Accepted)
        return std::string();
    const QStringList files = selectedFiles();
    return files.isEmpty() ? std::string() : files.first().toStdString();
}

// Returning without calling the base class keeps the dialog open. The read-only test uses the
// corrected name, the one that would be written, and refuses only when IsReadOnly succeeds and
// reports true.
void CFileDialogEx::accept() {
    const QStringList files = selectedFiles();
    if (files.isEmpty()) {
        QFileDialog::accept();
        return;
    }
    const std::string chosen = files.first().toStdString();
    const std::string forced = ForcePdfExtension(chosen);
    bool readOnly = false;
    if (m_readOnlyCheck && IsFile(forced) && IsReadOnly(forced, readOnly) && readOnly) {
        GetMessagePresenter().Present(MessageCaption(), m_readOnlyMessage, kStyleOkOnly);
        return;
    }
    // Qt's own overwrite question then names the file that will be written.
    if (forced != chosen)
        selectFile(CResourceQt::FromUtf8(forced));
    QFileDialog::accept();
}
