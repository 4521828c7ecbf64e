/*
 * Tries factors 1, 2, 4, 8 and 16 in turn and returns 32 unchecked when none of them fits.
 */
#include "ViewerReduction.h"

#include "imaging/Dib.h"

int ViewerReductionFactor(int width, int height, long long maxPixels) {
    for (int factor = 1; factor < 32; factor *= 2) {
        const long long w = width / factor;
        const long long h = height / factor;
        if (w * h <= maxPixels && w <= CDib::kMaxSide && h <= CDib::kMaxSide) {
            return factor;
        }
    }
    return 32;
}
