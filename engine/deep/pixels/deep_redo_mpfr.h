// A pixel that double-double perturbation leaves in doubt (or, past its
// range, any pixel in doubt) computed again by perturbation in MPFR
// numbers of the kept orbit's precision, by plain steps and rebases
// against the same reference, carrying its own error bound: some 80 bits
// past double-double's, at about a fifth of the cost of iterating the
// pixel's own point at the reference's precision. Where this bound too
// leaves the count in doubt, that plain iteration decides.
#pragma once

#include <mpfr.h>
#include <stdint.h>

#include "engine/deep/orbit/mpfr_orbit.h"
#include "engine/deep/pixels/deep_redo.h"

// The kept orbit's precision.
constexpr mpfr_prec_t MpfrRedoBits = 192;

// The pixel at dc = (dcr, dci) from the reference (at any precision: it
// is rounded to the orbit's); spacing is the pixel spacing as a double
// (J's unit).
DeepRedo RedoInMpfr(const MpfrOrbit& orbit, mpfr_srcptr dcr, mpfr_srcptr dci, uint32_t cap,
                    bool distances, double spacing);
