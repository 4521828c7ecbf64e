#pragma once

// The smallest reduction factor (1, 2, 4, ... 32) that keeps a decoded
// picture within maxPixels and within the bitmap's side limit.
int ViewerReductionFactor(int width, int height, long long maxPixels);
