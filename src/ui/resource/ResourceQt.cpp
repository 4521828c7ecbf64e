#include "ui/resource/ResourceQt.h"

#include <QAbstractButton>
#include <QLabel>

#include "ui/resource/DialogResource.h"
#include "util/ResourceLibrary.h"

QString CResourceQt::Text(uint32_t stringId) {
    return FromUtf8(LoadText(stringId));
}

QString CResourceQt::FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPixmap CResourceQt::Bitmap(uint32_t id, bool* found) {
    const void* data = nullptr;
    std::size_t size = 0;
    // Presence is settled before decoding, so a resource that Qt can't read yields a null pixmap
    // with found set to true.
    const bool present = FindLibraryResource(id, kResourceBitmap, &data, &size) && data != nullptr;
    if (found != nullptr)
        *found = present;
    QPixmap pixmap;
    if (present)
        pixmap.loadFromData(static_cast<const uchar*>(data), static_cast<uint>(size));
    return pixmap;
}

QIcon CResourceQt::Icon(uint32_t id) {
    const void* data = nullptr;
    std::size_t size = 0;
    if (!FindLibraryResource(id, kResourceIcon, &data, &size) || data == nullptr)
        return QIcon();
    QPixmap pixmap;
    if (!pixmap.loadFromData(static_cast<const uchar*>(data), static_cast<uint>(size)))
        return QIcon();
    return QIcon(pixmap);
}

QString CResourceQt::ControlName(unsigned controlId) {
    return QStringLiteral("ctl%1").arg(controlId);
}

QString CResourceQt::WithoutMnemonic(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        plain.append(text[i]);
    }
    return plain;
}

void CResourceQt::NameByLabel(QWidget* control, const QLabel* label) {
    if (control != nullptr && label != nullptr)
        control->setAccessibleName(
            WithoutMnemonic(label->text()).trimmed().remove(QLatin1Char(':')));
}

void CResourceQt::Attach(QWidget* control, unsigned controlId, const CDialogResource& texts) {
    if (control == nullptr)
        return;
    // The name is set before the text is looked at, so controls without text can still be found by
    // it, as "ctl1001" for ID 1001.
    control->setObjectName(ControlName(controlId));
    // An empty template text leaves whatever text the control already has.
    const QString text = FromUtf8(texts.Text(controlId));
    if (text.isEmpty())
        return;
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
}
