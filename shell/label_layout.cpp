#include "shell/label_layout.h"

#include <math.h>

int LabelFontPoints(double dpiY) {
  const double size = 9.0 / (dpiY / 96.0);
  if (!(size < 2147483647.0) || !(size >= 0.0)) return 0;  // infinite or NaN quotient
  return static_cast<int>(size);
}

int LabelFontPixels(int points, double dpiY) {
  return static_cast<int>(lround(points * floor(dpiY + 0.5) / 72.0));
}
