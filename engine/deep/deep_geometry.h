// Where the pixels of a W x W deep picture lie: spacing d = 4 / (zoom W),
// and pixel (p, r) at (real + (p + 0.5 - W/2) d, imag - (r + 0.5 - W/2) d).
#pragma once

#include <mpfr.h>

#include "engine/deep/deep_location.h"
#include "engine/deep/float_exp.h"

constexpr int MostDeepSize = 16384;
constexpr double DeepViewWidth = 4.0;  // the picture spans 4 / zoom

// Bits for the reference orbit: those the pixel spacing needs, and a margin
// for the iterations' growing error.
mpfr_prec_t DeepPrecisionBits(const DeepLocation& location, int size);

// The pixel spacing d, rounded once to a double mantissa.
FloatExp DeepPixelSpacing(const DeepLocation& location, int size);

// The offset of pixel index i from the centre, in pixel spacings (exact).
inline double DeepPixelOffset(int index, int size) { return index + 0.5 - 0.5 * size; }

// The location at 2^doublings times its zoom, about the same centre.
DeepLocation DeepZoomedBy(const DeepLocation& location, int doublings);

// The offset of the point (re, im) from the picture's centre in pixel
// spacings, along the rows (p) and down the columns (r), as DeepPixelOffset
// gives those of the pixels.
void DeepPointOffset(const DeepLocation& location, int size, mpfr_srcptr re, mpfr_srcptr im,
                     double* p, double* r);

// The exact point of pixel (p, r), to the precision of re and im.
void DeepPixelPoint(const DeepLocation& location, int size, int p, int r, mpfr_ptr re, mpfr_ptr im);
