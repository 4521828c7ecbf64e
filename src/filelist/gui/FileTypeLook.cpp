#include "filelist/gui/FileTypeLook.h"

#include <QMimeDatabase>

#include "ui/resource/ResourceQt.h"

namespace {

constexpr uint32_t kFallbackIcon = 183;
constexpr uint32_t kLargeIconsFailed = 416;
constexpr uint32_t kArrowsFailed = 418;

struct TypeRow {
    const char* sample; // a file name with the type's extension
    uint32_t fallbackName;
    uint32_t ownIcon; // the resource library's picture of the type
};
constexpr TypeRow kTypes[] = {
    {"file.jpg", 3101, 184},
    {"file.tif", 3102, 185},
    {"file.pdf", 3100, 186},
};
// Index 0 ascending, 1 descending.
constexpr uint32_t kArrowIcons[] = {171, 170};

} // namespace

uint32_t CFileTypeLook::Load() {
    m_loaded = false;
    std::array<QIcon, 3> icons;
    std::array<QString, 3> names;
    std::array<QIcon, 2> arrows;
    const QMimeDatabase mimes;
    const QIcon fallback = CResourceQt::Icon(kFallbackIcon);
    for (std::size_t i = 0; i < std::size(kTypes); ++i) {
        const QMimeType mime = mimes.mimeTypeForFile(QString::fromLatin1(kTypes[i].sample),
                                                     QMimeDatabase::MatchExtension);
        // Only a theme picture of this very type: a generic one ("image")
        // makes JPEG and TIFF look alike, which the library's do not.
        QIcon icon =
            QIcon::hasThemeIcon(mime.iconName()) ? QIcon::fromTheme(mime.iconName()) : QIcon();
        if (icon.isNull())
            icon = CResourceQt::Icon(kTypes[i].ownIcon);
        if (icon.isNull())
            icon = fallback;
        if (icon.isNull())
            return kLargeIconsFailed;
        icons[i] = icon;
        names[i] = mime.isDefault() ? QString() : mime.comment();
        if (names[i].isEmpty())
            names[i] = CResourceQt::Text(kTypes[i].fallbackName);
    }
    for (std::size_t i = 0; i < arrows.size(); ++i) {
        arrows[i] = CResourceQt::Icon(kArrowIcons[i]);
        if (arrows[i].isNull())
            return kArrowsFailed;
    }
    m_icons = icons;
    m_names = names;
    m_arrows = arrows;
    m_loaded = true;
    return 0;
}

QIcon CFileTypeLook::Icon(int type) const {
    return type >= 0 && type < 3 ? m_icons[static_cast<std::size_t>(type)] : QIcon();
}

QString CFileTypeLook::Name(int type) const {
    return type >= 0 && type < 3 ? m_names[static_cast<std::size_t>(type)] : QString();
}

QIcon CFileTypeLook::Arrow(int sortOrder) const {
    return m_arrows[sortOrder == 1 ? 1 : 0];
}
