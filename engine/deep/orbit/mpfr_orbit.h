// The reference orbit kept in MPFR numbers of one precision, for the redo
// of pixels that double-double perturbation leaves in doubt: made only
// where a picture has such pixels. The numbers' limbs lie in one block
// (MPFR's custom interface) and are read in place.
#pragma once

#include <mpfr.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

struct MpfrOrbit {
  mpfr_prec_t Bits = 0;
  uint32_t Last = 0;
  size_t Limbs = 0;  // a number's significand
  // Z_0 .. Z_Last, the real part of Z_m at 2 m and the imaginary at 2 m + 1.
  std::vector<mp_limb_t> Significands;
  std::vector<int> Kinds;
  std::vector<mpfr_exp_t> Exponents;
};

// The orbit of (cr, ci), computed at their precision and kept at bits, to
// last iterations or its escape.
MpfrOrbit ComputeMpfrOrbit(mpfr_srcptr cr, mpfr_srcptr ci, uint32_t last, mpfr_prec_t bits);

// Z_m's real (part 0) or imaginary (part 1) part as an MPFR number that
// reads the orbit in place: for reading only, and never cleared.
void MpfrOrbitValue(const MpfrOrbit& orbit, uint32_t m, int part, mpfr_ptr view);
