// A pixel whose count the error bound leaves in doubt, computed again by
// perturbation in double-double numbers against the reference's orbit kept
// in them (hi + lo from MPFR), skipping by the double-double runs, linear
// or second-order, where it has them, carrying its own error bound: where
// that leaves the count in doubt too, the pixel is for MPFR.
#pragma once

#include <stdint.h>

#include "engine/deep/orbit/double_double_orbit.h"
#include "engine/deep/tables/double_double_runs.h"

struct DeepRedo {
  bool Sure = false;  // false: still in doubt, nothing else set
  uint32_t Count = 0;
  // z at the escape and dz/dc in pixel spacings there (with distances).
  double Zr = 0, Zi = 0, Jr = 0, Ji = 0;
  uint64_t Steps = 0, Runs = 0;  // the plain steps and linear runs it took
  uint64_t QuadraticRuns = 0;    // and second-order runs
};

// The pixel at dc = (dcr, dci), each hi and lo, from the reference, with
// the runs of runs (null: plain steps alone); spacing is the pixel spacing
// as a double (J's unit).
DeepRedo RedoInDoubleDouble(const DoubleDoubleOrbit& orbit, const DoubleDoubleRuns* runs,
                            const double dcr[2], const double dci[2], uint32_t cap, bool distances,
                            double spacing);
