#include "engine/deep/orbit/mpfr_orbit.h"

#include "engine/deep/numbers/mpfr_number.h"
#include "engine/deep/orbit/reference_orbit.h"

MpfrOrbit ComputeMpfrOrbit(mpfr_srcptr cr, mpfr_srcptr ci, uint32_t last, mpfr_prec_t bits) {
  const mpfr_prec_t own = mpfr_get_prec(cr);
  MpfrNumber zr(own), zi(own), sum(own), difference(own);
  mpfr_set_zero(zr, 1);
  mpfr_set_zero(zi, 1);
  MpfrOrbit orbit;
  orbit.Bits = bits;
  orbit.Limbs = (mpfr_custom_get_size(bits) + sizeof(mp_limb_t) - 1) / sizeof(mp_limb_t);
  const size_t values = 2 * (size_t{last} + 1);
  orbit.Significands.reserve(values * orbit.Limbs);
  orbit.Kinds.reserve(values);
  orbit.Exponents.reserve(values);
  const auto keep = [&](mpfr_srcptr x) {
    const size_t at = orbit.Significands.size();
    orbit.Significands.resize(at + orbit.Limbs);
    mp_limb_t* significand = orbit.Significands.data() + at;
    mpfr_custom_init(significand, bits);
    mpfr_t kept;
    mpfr_custom_init_set(kept, MPFR_ZERO_KIND, 0, bits, significand);
    mpfr_set(kept, x, MPFR_RNDN);
    orbit.Kinds.push_back(mpfr_custom_get_kind(kept));
    orbit.Exponents.push_back(mpfr_regular_p(kept) ? mpfr_custom_get_exp(kept) : 0);
  };
  keep(zr);
  keep(zi);
  uint32_t n = 0;
  while (n < last) {
    MpfrOrbitStep(zr, zi, cr, ci, sum, difference);
    ++n;
    keep(zr);
    keep(zi);
    const double re = mpfr_get_d(zr, MPFR_RNDN), im = mpfr_get_d(zi, MPFR_RNDN);
    if (re * re + im * im > 4.0) break;
  }
  orbit.Last = n;
  return orbit;
}

void MpfrOrbitValue(const MpfrOrbit& orbit, uint32_t m, int part, mpfr_ptr view) {
  const size_t at = 2 * size_t{m} + part;
  // The custom interface takes a writable block; nothing writes through view.
  mp_limb_t* significand = const_cast<mp_limb_t*>(orbit.Significands.data() + at * orbit.Limbs);
  mpfr_custom_init_set(view, orbit.Kinds[at], orbit.Exponents[at], orbit.Bits, significand);
}
