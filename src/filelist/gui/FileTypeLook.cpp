/*
 * Collects the icons, names and sort arrows the views show, asking the desktop's MIME data and
 * icon theme first and the program's own resources second. Load must succeed before the getters
 * have anything to give; until then they return null icons and empty names.
 */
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
};
// The position in this table is the type code, so the order must match the codes Icon and Name
// take.
constexpr TypeRow kTypes[] = {
    {"file.jpg", 3101},
    {"file.tif", 3102},
    {"file.pdf", 3100},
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
        // MatchExtension looks at the name alone, so the sample files need not exist.
        const QMimeType mime = mimes.mimeTypeForFile(QString::fromLatin1(kTypes[i].sample),
                                                     QMimeDatabase::MatchExtension);
        QIcon icon = QIcon::fromTheme(mime.iconName());
        if (icon.isNull())
            icon = QIcon::fromTheme(mime.genericIconName());
        if (icon.isNull())
            icon = fallback;
        if (icon.isNull())
            return kLargeIconsFailed;
        icons[i] = icon;
        // The default type means the extension is unknown; its comment would describe any file, so
        // the resource text is used.
        names[i] = mime.isDefault() ? QString() : mime.comment();
        if (names[i].isEmpty())
            names[i] = CResourceQt::Text(kTypes[i].fallbackName);
    }
    for (std::size_t i = 0; i < arrows.size(); ++i) {
        arrows[i] = CResourceQt::Icon(kArrowIcons[i]);
        if (arrows[i].isNull())
            return kArrowsFailed;
    }
    // Members are assigned only after the last check, so a failure cannot leave a mixture of old
    // and new icons.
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
