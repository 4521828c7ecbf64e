/*
 * Builds a fixed-size box from template texts and two version strings passed in. The constructor
 * places the controls by constants, attaches the template's texts to them, writes the version
 * lines and fixes the designed size. Only then does it look for the bitmap, and FitToPicture
 * adjusts the finished layout to the picture's width.
 */
#include "ui/dialogs/AboutDlg.h"

#include <QLabel>
#include <QPushButton>

#include "ui/resource/DialogResource.h"
#include "ui/resource/ResourceQt.h"

namespace {
constexpr unsigned kOkButton = 1;
constexpr int kMargin = 10;
constexpr int kLineHeight = 20;
constexpr int kPictureHeight = 96;
} // namespace

CAboutDlg::CAboutDlg(const std::string& programVersion, const std::string& libraryVersion,
                     QWidget* parent)
    : QDialog(parent) {
    CDialogResource texts;
    texts.Load(kTemplateId);
    setWindowTitle(CResourceQt::FromUtf8(texts.Caption()));

    // The template: the picture on top, then the product name, the two
    // versions and OK; fixed positions, as the picture sets the width.
    const int innerWidth = kDesignedWidth - 2 * kMargin;
    m_picture = new QLabel(this);
    m_picture->setGeometry(0, 0, kDesignedWidth, kPictureHeight);
    m_product = new QLabel(this);
    // The lines stack below the 96-pixel picture: product at 104 to 124, program at 128 to 148,
    // library at 148 to 168. OK starts at 204 - 32 = 172, so a taller line or picture constant
    // needs all of these moved.
    m_product->setGeometry(kMargin, kPictureHeight + 8, innerWidth, kLineHeight);
    m_program = new QLabel(this);
    m_program->setGeometry(kMargin, kPictureHeight + 32, innerWidth, kLineHeight);
    m_library = new QLabel(this);
    m_library->setGeometry(kMargin, kPictureHeight + 52, innerWidth, kLineHeight);
    m_ok = new QPushButton(this);
    m_ok->setGeometry((kDesignedWidth - 80) / 2, kDesignedHeight - 32, 80, 24);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    CResourceQt::Attach(m_picture, kPicture, texts);
    CResourceQt::Attach(m_product, kProductName, texts);
    CResourceQt::Attach(m_program, kProgramVersion, texts);
    CResourceQt::Attach(m_library, kLibraryVersion, texts);
    CResourceQt::Attach(m_ok, kOkButton, texts);
    QFont bold = m_product->font();
    bold.setBold(true);
    m_product->setFont(bold);
    // The template's text serves as the prefix. Both parts are joined as UTF-8 bytes and converted
    // once.
    m_program->setText(CResourceQt::FromUtf8(texts.Text(kProgramVersion) + programVersion));
    m_library->setText(CResourceQt::FromUtf8(texts.Text(kLibraryVersion) + libraryVersion));
    // This size stays when no usable bitmap is found.
    setFixedSize(kDesignedWidth, kDesignedHeight);

    bool found = false;
    const QPixmap picture = CResourceQt::Bitmap(kBitmapId, &found);
    if (found && !picture.isNull()) {
        m_picture->setPixmap(picture);
        m_picture->resize(picture.size());
        m_hasPicture = true;
        FitToPicture(picture.width());
    }
}

// Changes widths and the button's x only; heights and y positions stay. A picture 400 wide puts
// the 80-wide OK button at (400 - 80) / 2 = 160.
void CAboutDlg::FitToPicture(int width) {
    setFixedSize(width, kDesignedHeight);
    // The three lines take the picture's width at their places.
    for (QLabel* label : {m_product, m_program, m_library})
        label->resize(width, label->height());
    m_ok->move((width - m_ok->width()) / 2, m_ok->y());
}

QString CAboutDlg::ProgramVersionText() const {
    return m_program->text();
}

QString CAboutDlg::LibraryVersionText() const {
    return m_library->text();
}
