#include "engine/deep/pixels/deep_redo_mpfr.h"

#include <math.h>

#include "engine/deep/numbers/float_exp.h"
#include "engine/deep/numbers/mpfr_number.h"

namespace {

// What a step's MPFR operations round, with Z_m's and dc's own rounding to
// the orbit's precision, at most: this many units of 2^-bits of the
// magnitudes of its terms (each operation errs by at most one unit of its
// result; a step has some eight, most of them on the same terms).
constexpr int RedoUnits = 16;
// What forming |z|^2 in doubles from z in MPFR rounds, where |z| is near 2.
constexpr double FormingSlack = 0x1p-48;
// Past this bound the pixel is left in doubt: near the escape it grows
// some fourfold a step, and every test would soon be in doubt.
constexpr double RedoRadius = 1.0;
// The bound's own rounding, a step: it is kept from above.
constexpr double BoundGrowth = 1.0 + 0x1p-40;

// |x|, from above, as a FloatExp: MPFR's exponent range is far wider than
// a double's.
FloatExp Size(mpfr_srcptr x) {
  if (mpfr_zero_p(x)) return FloatExp{0.0, FloatExpZeroExponent};
  long exponent = 0;
  const double m = mpfr_get_d_2exp(&exponent, x, MPFR_RNDA);
  return MakeFloatExp(fabs(m), exponent);
}

double Bound(FloatExp x) { return x.E > 4 ? INFINITY : ToDouble(x) * BoundGrowth + 0x1p-1070; }

}  // namespace

DeepRedo RedoInMpfr(const MpfrOrbit& orbit, mpfr_srcptr dcr, mpfr_srcptr dci, uint32_t cap,
                    bool distances, double spacing) {
  DeepRedo redo;
  if (orbit.Last == 0) return redo;
  const mpfr_prec_t bits = orbit.Bits;
  const FloatExp unit = MakeFloatExp(RedoUnits, -bits);
  MpfrNumber cr(bits), ci(bits), xr(bits), xi(bits), fr(bits), fi(bits), tr(bits), ti(bits);
  MpfrNumber a(bits), b(bits);
  mpfr_set(cr, dcr, MPFR_RNDN);
  mpfr_set(ci, dci, MPFR_RNDN);
  const FloatExp dcSize = Size(cr) + Size(ci);
  mpfr_set_zero(xr, 1);
  mpfr_set_zero(xi, 1);
  mpfr_t zr, zi;
  // z = Z_0 + delta = 0 to begin with; after each step z = Z_m + delta.
  mpfr_set_zero(fr, 1);
  mpfr_set_zero(fi, 1);
  const FloatExp zero{0.0, FloatExpZeroExponent};
  FloatExp err = zero;
  FloatExp deltaSize = zero;  // |delta|'s parts' magnitudes summed, from above
  // z as doubles, and |z|^2 from above in FloatExp: near the orbit's close
  // approaches to 0 it lies far below the doubles, and the bound shrinks
  // with it there.
  double ur = 0.0, ui = 0.0;
  FloatExp zNorm = zero;
  double jr = 0.0, ji = 0.0;
  uint32_t m = 0;
  uint64_t n = 0;
  while (n < cap) {
    MpfrOrbitValue(orbit, m, 0, zr);
    MpfrOrbitValue(orbit, m, 1, zi);
    if (distances) {
      const double r = 2.0 * (ur * jr - ui * ji) + spacing;
      ji = 2.0 * (ur * ji + ui * jr);
      jr = r;
    }
    // delta' = (2 Z_m + delta) delta + dc, t = 2 Z_m + delta = Z_m + z.
    mpfr_add(tr, zr, fr, MPFR_RNDN);
    mpfr_add(ti, zi, fi, MPFR_RNDN);
    // The bound through the step: it grows by |2 z| + E, and adds the
    // step's rounding.
    const FloatExp terms = (Size(tr) + Size(ti) + deltaSize) * deltaSize + dcSize;
    const FloatExp zSize = SquareRoot(zNorm) * ToFloatExp(BoundGrowth);
    err = ((Twice(zSize) + err) * err + unit * terms) * ToFloatExp(BoundGrowth);
    mpfr_mul(a, tr, xr, MPFR_RNDN);
    mpfr_mul(b, ti, xi, MPFR_RNDN);
    mpfr_sub(a, a, b, MPFR_RNDN);
    mpfr_mul(b, tr, xi, MPFR_RNDN);
    mpfr_mul(xi, ti, xr, MPFR_RNDN);
    mpfr_add(xi, xi, b, MPFR_RNDN);
    mpfr_add(xi, xi, ci, MPFR_RNDN);
    mpfr_add(xr, a, cr, MPFR_RNDN);
    ++m;
    ++n;
    ++redo.Steps;
    const double e = Bound(err);
    if (!(e < RedoRadius)) return redo;
    MpfrOrbitValue(orbit, m, 0, zr);
    MpfrOrbitValue(orbit, m, 1, zi);
    mpfr_add(fr, zr, xr, MPFR_RNDN);
    mpfr_add(fi, zi, xi, MPFR_RNDN);
    ur = mpfr_get_d(fr, MPFR_RNDN);
    ui = mpfr_get_d(fi, MPFR_RNDN);
    const double full = ur * ur + ui * ui;
    // In doubt where |z| within the bound of 2 could be on either side:
    // |full - 4| within 4 E + E^2, with what forming it rounds.
    const double slack = e + FormingSlack;
    if (!(fabs(full - 4.0) > (4.0 * slack + slack * slack) * BoundGrowth)) return redo;
    if (full > 4.0) {
      redo.Sure = true;
      redo.Count = static_cast<uint32_t>(n);
      redo.Zr = ur;
      redo.Zi = ui;
      redo.Jr = jr;
      redo.Ji = ji;
      return redo;
    }
    // The rebase, as the perturbation takes it: at the orbit's end, or
    // where the pixel's orbit is nearer 0 than its delta.
    const FloatExp sr = Size(xr), si = Size(xi);
    deltaSize = sr + si;
    const FloatExp wr = Size(fr), wi = Size(fi);
    zNorm = wr * wr + wi * wi;
    if (m == orbit.Last || NonNegativeLess(zNorm, sr * sr + si * si)) {
      err = err + unit * (Size(zr) + Size(zi) + deltaSize);
      mpfr_set(xr, fr, MPFR_RNDN);
      mpfr_set(xi, fi, MPFR_RNDN);
      deltaSize = Size(xr) + Size(xi);
      m = 0;
    }
  }
  redo.Sure = true;
  redo.Count = cap;
  return redo;
}
