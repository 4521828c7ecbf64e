#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

// The rename dialog: the name without its extension in an edit box, the
// extension beside it. OK checks the typed name; a refused name is
// explained, selected again, and the dialog stays open.
class CRenameDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplateId = 103;
    static constexpr unsigned kNameEdit = 1110;
    static constexpr unsigned kExtensionText = 1111;

    explicit CRenameDlg(const std::string& name, QWidget* parent = nullptr);

    // The typed name followed by the extension, once accepted.
    const std::string& NewName() const { return m_newName; }
    QLineEdit* NameEdit() const { return m_edit; }
    QLabel* ExtensionText() const { return m_extension; }
    QPushButton* OkButton() const { return m_ok; }

    void accept() override;

private:
    void UpdateOk();

    std::string m_suffix;
    std::string m_newName;
    QLineEdit* m_edit = nullptr;
    QLabel* m_extension = nullptr;
    QPushButton* m_ok = nullptr;
};
