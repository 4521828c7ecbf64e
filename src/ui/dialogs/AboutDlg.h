#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

// The about box: the program's and the resource library's product
// versions and, when the library has bitmap 161, that picture, whose width
// the box then takes.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplateId = 101;
    static constexpr uint32_t kBitmapId = 161;
    static constexpr unsigned kLibraryVersion = 1002;
    static constexpr unsigned kProgramVersion = 1003;
    static constexpr unsigned kPicture = 5507;
    static constexpr unsigned kProductName = 5508;
    // The designed size of the template.
    static constexpr int kDesignedWidth = 300;
    static constexpr int kDesignedHeight = 204;

    CAboutDlg(const std::string& programVersion, const std::string& libraryVersion,
              QWidget* parent = nullptr);

    QString ProgramVersionText() const;
    QString LibraryVersionText() const;
    bool HasPicture() const { return m_hasPicture; }

private:
    void FitToPicture(int width);

    QLabel* m_picture = nullptr;
    QLabel* m_product = nullptr;
    QLabel* m_program = nullptr;
    QLabel* m_library = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_hasPicture = false;
};
