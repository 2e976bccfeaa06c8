#include "engine/deep/reference_orbit.h"

#include "engine/deep/mpfr_number.h"

namespace {

constexpr uint32_t ProgressEvery = 4096;  // iterations between progress reports
constexpr uint32_t CancelCheckEvery = 256;
constexpr double EscapeNorm = 4.0;
constexpr size_t ReservedIterations = size_t{1} << 22;

FloatExp WideValue(mpfr_srcptr x) {
  long exponent = 0;
  const double mantissa = mpfr_get_d_2exp(&exponent, x, MPFR_RNDN);
  return MakeFloatExp(mantissa, exponent);
}

// The nearest double to x, whose FloatExp value is wide: that value's
// 53 bits scaled, where the double is normal (exactly what mpfr_get_d
// gives there, at a fraction of its cost); MPFR's own rounding below.
constexpr int64_t LeastNormalExponent = -1021;  // 0.5 * 2^-1021: the least normal double
double NarrowValue(mpfr_srcptr x, FloatExp wide) {
  return wide.E >= LeastNormalExponent ? ToDouble(wide) : mpfr_get_d(x, MPFR_RNDN);
}

}  // namespace

ReferenceOrbit ComputeReferenceOrbit(mpfr_srcptr cr, mpfr_srcptr ci, uint32_t cap,
                                     const DeepProgress& progress) {
  const mpfr_prec_t bits = mpfr_get_prec(cr);
  MpfrNumber zr(bits), zi(bits), sum(bits), difference(bits);
  mpfr_set_zero(zr, 1);
  mpfr_set_zero(zi, 1);
  ReferenceOrbit orbit;
  // Room for the orbit at once, up to a bound: growing by copies would
  // move tens of megabytes several times over, and an orbit that escapes
  // early should not hold the memory of its cap.
  const size_t most = cap < ReservedIterations ? size_t{cap} + 1 : ReservedIterations;
  orbit.Re.reserve(most);
  orbit.Im.reserve(most);
  orbit.WideRe.reserve(most);
  orbit.WideIm.reserve(most);
  auto keep = [&] {
    const FloatExp re = WideValue(zr), im = WideValue(zi);
    orbit.Re.push_back(NarrowValue(zr, re));
    orbit.Im.push_back(NarrowValue(zi, im));
    orbit.WideRe.push_back(re);
    orbit.WideIm.push_back(im);
  };
  keep();
  uint32_t n = 0;
  while (n < cap) {
    // Z^2 + C as (x + y)(x - y) + Cr and 2xy + Ci: two multiplications.
    mpfr_add(sum, zr, zi, MPFR_RNDN);
    mpfr_sub(difference, zr, zi, MPFR_RNDN);
    mpfr_mul(zi, zr, zi, MPFR_RNDN);
    mpfr_mul_2ui(zi, zi, 1, MPFR_RNDN);
    mpfr_add(zi, zi, ci, MPFR_RNDN);
    mpfr_mul(zr, sum, difference, MPFR_RNDN);
    mpfr_add(zr, zr, cr, MPFR_RNDN);
    ++n;
    keep();
    const double re = orbit.Re.back(), im = orbit.Im.back();
    if (re * re + im * im > EscapeNorm) break;
    if (n % ProgressEvery == 0) ReportProgress(progress, DeepStage::Reference, n, cap);
    if (n % CancelCheckEvery == 0 && Cancelled(progress)) break;
  }
  orbit.Last = n;
  return orbit;
}
