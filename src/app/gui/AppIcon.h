#pragma once

#include <QIcon>
#include <QImage>

// The program's own icon (not the resource library's): a printer over a
// document box on a blue tile, drawn at any size. The desktop entry's
// icon files are made from it too.
class CAppIcon {
public:
    static QImage Render(int size);
    // The icon of the desktop's theme named "arkleto" when installed, else
    // the drawn one at the usual sizes.
    static QIcon Icon();
};
