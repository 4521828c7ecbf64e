/*
 * Turns a QImage by wrapping its pixels and those of a new image as row descriptions for
 * OrientPixels.
 */
#include "imaging/gui/OrientedImage.h"

#include "imaging/Orientation.h"

QImage OrientedImage(const QImage& stored, int orientation) {
    if (KnownOrientation(orientation) == kOrientationNormal || stored.isNull()) {
        return stored;
    }
    // Orientation 6 swaps the axes, so a stored 300 x 200 picture needs a 200 x 300 target.
    int w = 0, h = 0;
    OrientedSize(orientation, stored.width(), stored.height(), w, h);
    QImage turned(w, h, stored.format());
    if (turned.isNull()) {
        return {};
    }
    turned.fill(0); // 1-bit rows are written bit by bit into zeros
    turned.setColorTable(stored.colorTable());
    const PixelRows from{stored.constBits(), stored.bytesPerLine(), stored.width(), stored.height(),
                         stored.depth()};
    const MutablePixelRows to{turned.bits(), turned.bytesPerLine(), w, h, turned.depth()};
    return OrientPixels(from, to, orientation) ? turned : QImage();
}
