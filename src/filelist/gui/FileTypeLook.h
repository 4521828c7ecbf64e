#pragma once

#include <QIcon>
#include <QString>

#include <array>
#include <cstdint>

// How the views show the three file types and the sort order: each type's
// icon (the desktop theme's picture of its very MIME type, else the
// resource library's of the type, 184 JPEG, 185 TIFF, 186 PDF, else 183) and name (the MIME type's
// comment, else texts 3101, 3102, 3100), and the header's arrows (icons 171 ascending, 170
// descending).
class CFileTypeLook {
public:
    // 0 on success; otherwise the failure's code (416: no type icon, 418:
    // no header arrow) and nothing is kept.
    uint32_t Load();
    bool IsLoaded() const { return m_loaded; }

    // Type codes 0 (JPEG), 1 (TIFF), 2 (PDF); others get a null icon and
    // an empty name.
    QIcon Icon(int type) const;
    QString Name(int type) const;
    // sortOrder 0 ascending, 1 descending.
    QIcon Arrow(int sortOrder) const;

private:
    std::array<QIcon, 3> m_icons;
    std::array<QString, 3> m_names;
    std::array<QIcon, 2> m_arrows;
    bool m_loaded = false;
};
