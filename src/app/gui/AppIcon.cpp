/*
 * Paints the program's icon with vector shapes, so that one set of coordinates serves every pixel
 * size. Render makes a single square image; Icon collects several of them as the fallback for the
 * desktop theme's icon.
 */
#include "app/gui/AppIcon.h"

#include <QPainter>
#include <QPainterPath>

QImage CAppIcon::Render(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on a grid of 64 by 64 units. At size 32 the factor is 0.5, so the
    // tile's 60 units become 30 pixels.
    painter.scale(size / 64.0, size / 64.0);

    // The tile.
    QLinearGradient tile(0, 0, 0, 64);
    tile.setColorAt(0, QColor(74, 134, 196));
    tile.setColorAt(1, QColor(40, 84, 140));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    const QColor ink(30, 40, 56);
    painter.setPen(QPen(ink, 2));
    // The sheet coming out of the printer.
    painter.setBrush(QColor(250, 250, 250));
    painter.drawRect(QRectF(20, 8, 24, 16));
    // The printer's body with its status light.
    painter.setBrush(QColor(220, 224, 232));
    // Drawn after the sheet, which reaches down to 24: the body starts at 22 and covers the
    // sheet's lower edge.
    painter.drawRoundedRect(QRectF(10, 22, 44, 18), 3, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(80, 200, 120));
    painter.drawEllipse(QRectF(44, 27, 5, 5));
    // The document box below it.
    painter.setPen(QPen(ink, 2));
    painter.setBrush(QColor(236, 186, 90));
    painter.drawRect(QRectF(16, 42, 32, 16));
    painter.drawLine(QPointF(16, 48), QPointF(48, 48));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawRect(QRectF(28, 45, 8, 6));
    return image;
}

QIcon CAppIcon::Icon() {
    QIcon drawn;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        drawn.addPixmap(QPixmap::fromImage(Render(size)));
    return QIcon::fromTheme(QStringLiteral("arkleto"), drawn);
}
