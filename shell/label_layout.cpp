#include "shell/label_layout.h"

#include <math.h>

namespace {

// A display's density is a whole number of dots per inch to the system,
// whatever fraction the window system reports; both rules take that number.
double WholeDpi(double dpiY) { return floor(dpiY + 0.5); }

}  // namespace

int LabelFontPoints(double dpiY) {
  const double size = 9.0 / (WholeDpi(dpiY) / 96.0);
  if (!(size < 2147483647.0) || !(size >= 0.0)) return 0;  // infinite or NaN quotient
  return static_cast<int>(size);
}

int LabelFontPixels(int points, double dpiY) {
  return static_cast<int>(lround(points * WholeDpi(dpiY) / 72.0));
}
