#pragma once

#include <QFileDialog>

#include <string>

// The save dialog of the PDF conversion: Qt's own dialog (not the
// desktop's), so that its name is checked before Qt accepts it. A name
// whose extension is not ".pdf" in any case gets that extension; with the
// read-only check on, an existing read-only file is refused with the
// check's message and the dialog stays open.
class CFileDialogEx : public QFileDialog {
    Q_OBJECT
public:
    // folder "" starts in the home folder; filter is in Qt's ";;" form.
    CFileDialogEx(const std::string& folder, const std::string& proposedName,
                  const std::string& filter, QWidget* parent = nullptr);

    void SetReadOnlyCheck(bool on, const std::string& message);
    // The accepted path, UTF-8; "" before acceptance.
    std::string ChosenPath() const;

    void accept() override;

private:
    bool m_readOnlyCheck = false;
    std::string m_readOnlyMessage;
};
