#include "engine/deep/deep_geometry.h"

#include "engine/deep/mpfr_number.h"

namespace {

// Bits beyond the pixel spacing's: the orbit loses some to rounding as it
// goes, and the pixel offsets need the picture's own bits.
constexpr mpfr_prec_t OrbitMarginBits = 64;
constexpr mpfr_prec_t SpacingBits = 128;

int BitLength(int value) {
  int bits = 0;
  while (value > 0) {
    ++bits;
    value >>= 1;
  }
  return bits;
}

// d = 4 / (zoom size) at the given precision.
void PixelSpacing(const DeepLocation& location, int size, mpfr_ptr spacing) {
  mpfr_set_str(spacing, location.Zoom.c_str(), 10, MPFR_RNDN);
  mpfr_mul_si(spacing, spacing, size, MPFR_RNDN);
  mpfr_d_div(spacing, DeepViewWidth, spacing, MPFR_RNDN);
}

}  // namespace

mpfr_prec_t DeepPrecisionBits(const DeepLocation& location, int size) {
  MpfrNumber zoom(SpacingBits);
  mpfr_set_str(zoom, location.Zoom.c_str(), 10, MPFR_RNDN);
  return mpfr_get_exp(zoom) + BitLength(size) + OrbitMarginBits;
}

FloatExp DeepPixelSpacing(const DeepLocation& location, int size) {
  MpfrNumber spacing(SpacingBits);
  PixelSpacing(location, size, spacing);
  long exponent = 0;
  const double mantissa = mpfr_get_d_2exp(&exponent, spacing, MPFR_RNDN);
  return MakeFloatExp(mantissa, exponent);
}

void DeepPixelPoint(const DeepLocation& location, int size, int p, int r, mpfr_ptr re,
                    mpfr_ptr im) {
  // The sums at more bits than re and im, so that each is rounded once.
  const mpfr_prec_t bits = mpfr_get_prec(re) + SpacingBits;
  MpfrNumber spacing(bits), offset(bits), centre(bits);
  PixelSpacing(location, size, spacing);
  mpfr_mul_d(offset, spacing, DeepPixelOffset(p, size), MPFR_RNDN);
  mpfr_set_str(centre, location.Real.c_str(), 10, MPFR_RNDN);
  mpfr_add(re, centre, offset, MPFR_RNDN);
  mpfr_mul_d(offset, spacing, DeepPixelOffset(r, size), MPFR_RNDN);
  mpfr_set_str(centre, location.Imag.c_str(), 10, MPFR_RNDN);
  mpfr_sub(im, centre, offset, MPFR_RNDN);
}

void DeepPointOffset(const DeepLocation& location, int size, mpfr_srcptr re, mpfr_srcptr im,
                     double* p, double* r) {
  const mpfr_prec_t bits =
      (mpfr_get_prec(re) > mpfr_get_prec(im) ? mpfr_get_prec(re) : mpfr_get_prec(im)) + SpacingBits;
  MpfrNumber spacing(bits), difference(bits), centre(bits);
  PixelSpacing(location, size, spacing);
  mpfr_set_str(centre, location.Real.c_str(), 10, MPFR_RNDN);
  mpfr_sub(difference, re, centre, MPFR_RNDN);
  mpfr_div(difference, difference, spacing, MPFR_RNDN);
  *p = mpfr_get_d(difference, MPFR_RNDN);
  mpfr_set_str(centre, location.Imag.c_str(), 10, MPFR_RNDN);
  mpfr_sub(difference, centre, im, MPFR_RNDN);
  mpfr_div(difference, difference, spacing, MPFR_RNDN);
  *r = mpfr_get_d(difference, MPFR_RNDN);
}

DeepLocation DeepZoomedBy(const DeepLocation& location, int doublings) {
  // The zoom's text keeps as many digits as a double holds.
  constexpr int ZoomDigits = 17;
  MpfrNumber zoom(SpacingBits);
  mpfr_set_str(zoom, location.Zoom.c_str(), 10, MPFR_RNDN);
  if (doublings >= 0)
    mpfr_mul_2ui(zoom, zoom, static_cast<unsigned long>(doublings), MPFR_RNDN);
  else
    mpfr_div_2ui(zoom, zoom, static_cast<unsigned long>(-doublings), MPFR_RNDN);
  char text[ZoomDigits + 32];
  mpfr_snprintf(text, sizeof text, "%.*Re", ZoomDigits - 1, static_cast<mpfr_srcptr>(zoom));
  DeepLocation zoomed = location;
  zoomed.Zoom = text;
  zoomed.Reference = DeepReferencePin{};  // a new view: its render chooses the reference
  return zoomed;
}
