#include "engine/colour_ramp_word.h"
#include "engine/kernel.h"

namespace {

// Count of one point: the first n in 0..254 whose z(n) fails |z|^2 < 4,
// else 255. The iteration starts at z = c.
uint32_t EscapeCount(double cx, double cy) {
  double zx = cx;
  double zy = cy;
  for (int k = 0; k < MaxIterations; ++k) {
    const double xx = zx * zx;
    const double yy = zy * zy;
    const double m = xx + yy;
    if (!(m < EscapeLimit)) return static_cast<uint32_t>(k);  // NaN escapes too
    const double t = zy * zx;
    zy = (t + t) + cy;
    zx = (xx - yy) + cx;
  }
  return MaxIterations;
}

}  // namespace

int64_t ComputeBandScalar(int band, const ViewSnapshot& view, PixelWord* pixels) {
  // Each band starts its own y chain; one chain over all rows would differ.
  double cy = (static_cast<double>(BandRows * band) * view.StepY) + view.TopEdge;
  PixelWord* out = pixels + static_cast<int64_t>(band) * PixelsPerBand;
  int64_t sum = 0;
  for (int row = 0; row < BandRows; ++row) {
    cy = cy + view.StepY;
    double cx = view.LeftEdge;  // column p uses LeftEdge plus p + 1 single steps
    for (int column = 0; column < PictureSize; ++column) {
      cx = cx + view.StepX;
      const uint32_t count = EscapeCount(cx, cy);
      sum += count;
      *out++ = ColourRampWord(count);
    }
  }
  return sum;
}
