// Writes the program's icon as PNG files for the desktop entry:
//   arkleto-icons <hicolor folder> <size>...
// gives <folder>/<size>x<size>/apps/arkleto.png for each size.
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>

#include "app/gui/AppIcon.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: arkleto-icons FOLDER SIZE...\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "arkleto-icons: bad size %s\n", argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        if (!QDir().mkpath(folder) ||
            !CAppIcon::Render(size).save(folder + QStringLiteral("/arkleto.png"), "PNG")) {
            std::fprintf(stderr, "arkleto-icons: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
