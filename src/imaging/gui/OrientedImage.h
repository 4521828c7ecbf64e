#pragma once

#include <QImage>

// The picture as the screen shows it for an orientation value of EXIF or
// TIFF (see imaging/Orientation.h): the image itself for 1 and for unknown
// values, else a turned copy of the same format and colour table (1-bit with the most significant
// bit first, 8-, 24- or 32-bit pixels). A null image when the copy cannot be made.
QImage OrientedImage(const QImage& stored, int orientation);
