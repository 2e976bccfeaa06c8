// The orbit of the view's centre, Z_0 = 0, Z_n+1 = Z_n^2 + C, computed with
// MPFR and kept as doubles and as FloatExp numbers.
#pragma once

#include <mpfr.h>
#include <stdint.h>

#include <vector>

#include "engine/deep/deep_progress.h"
#include "engine/deep/float_exp.h"

struct ReferenceOrbit {
  // Z_0 .. Z_Last: up to the first |Z|^2 > 4, or to the cap.
  std::vector<double> Re, Im;
  std::vector<FloatExp> WideRe, WideIm;  // the same, where doubles underflow
  uint32_t Last = 0;
};

// The orbit of (cr, ci) up to cap iterations, at the precision of cr; cut
// short when the progress's cancel flag is raised.
ReferenceOrbit ComputeReferenceOrbit(mpfr_srcptr cr, mpfr_srcptr ci, uint32_t cap,
                                     const DeepProgress& progress);
