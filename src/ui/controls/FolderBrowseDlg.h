#pragma once

#include <QDialog>

#include <string>

class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;

// The folder chooser's window: the title text, the folder tree and a
// status line that shows the selected folder shortened to 40 characters.
// Its caption is the program's (string 57344); it is 50 pixels taller than
// designed so that more of the tree shows.
class CFolderBrowseDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDesignedWidth = 380;
    static constexpr int kDesignedHeight = 360;
    static constexpr int kExtraHeight = 50;
    static constexpr int kStatusLength = 40;

    CFolderBrowseDlg(const std::string& startFolder, const std::string& title,
                     QWidget* owner = nullptr);

    // Selects a folder in the tree; false when it is not one.
    [[nodiscard]] bool SelectFolder(const std::string& path);
    // The selected file-system folder; "" when none is selected.
    std::string SelectedFolder() const;
    QString StatusText() const;
    QString TitleText() const;
    QTreeView* Tree() const { return m_tree; }

    // Shows the chooser: true and the chosen folder's path when the person
    // chose one, false when cancelled.
    [[nodiscard]] static bool Browse(std::string& result, const std::string& startFolder,
                                     const std::string& title, QWidget* owner);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSelectionChanged();
    void BringCurrentIntoView();

    QFileSystemModel* m_model = nullptr;
    QTreeView* m_tree = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_bringIntoView = false;
};
