#pragma once

#include <QImage>

class CDib;

// The picture of a packed bitmap of 1, 8 or 24 bits as a top-down QImage
// with the bitmap's palette; a null image for other depths.
QImage DibToImage(const CDib& dib);

// The smallest reduction factor (1, 2, 4, ... 32) that keeps a decoded
// picture within maxPixels and within the bitmap's side limit.
int ViewerReductionFactor(int width, int height, long long maxPixels);
