// One pixel by perturbation around the reference orbit: delta_{n+1} =
// 2 Z_m delta_n + delta_n^2 + dc, the table's runs skipped while |delta| is
// inside their radius, and rebasing (delta <- Z_m + delta, m <- 0) when
// |Z_m + delta| < |delta| or m reaches the end of the orbit.
#pragma once

#include <stdint.h>

#include "engine/deep/lanes/deep_lanes_registry.h"
#include "engine/deep/orbit/reference_orbit.h"
#include "engine/deep/pixels/deep_counters.h"
#include "engine/deep/tables/bla_table.h"

struct DeepPixelSetup {
  const ReferenceOrbit* Orbit = nullptr;
  const BlaTable<FloatExp>* FloatExpTable = nullptr;  // null: no table
  const BlaTable<double>* NarrowTable = nullptr;
  const QuadraticRuns* Quadratic = nullptr;      // null: the doubles stage takes linear runs only
  const CubicRuns* Cubic = nullptr;              // null: no third-order runs
  const LandingRuns<double>* Landing = nullptr;  // null: nor runs from its landings
  const LandingRuns<FloatExp>* FloatExpLanding = nullptr;  // the rescaled stage's; null: none
  uint32_t Cap = 0;
  bool Rebase = true;  // false: rebase only at the end of the orbit
  // End a pixel where the bound on its rounding error leaves an escape test
  // in doubt (DeepPixelOutcome::Doubtful, its count where it stopped), to
  // be computed again; false: go on, the doubt noted.
  bool StopAtDoubt = false;
  // Carry that bound (implied by StopAtDoubt), and note the pixels in doubt
  // where they go on; false: neither, at no cost.
  bool CarryBound = false;
  // Start each pixel in FloatExp numbers, and use doubles only while |delta|
  // is far inside their range; false: doubles throughout.
  bool InFloatExp = false;
  // IterateDeepPixels runs the doubles stages in these lanes; only those
  // the CPU and the OS support. MakeDeepPixelSetup's caller chooses them.
  DeepLanes Lanes = DeepLanes::None;
  bool Fractions = true;  // false: every Fraction 0, for renders that colour no picture
  // Carry dz/dc through every step and skip for the distance estimate;
  // false: DistanceX and DistanceY 0, and the steps as fast as without.
  bool Distances = false;
  FloatExp Spacing = {0.5, 1};  // the pixel spacing: distances are in its units
};

// The setup of pixels about orbit to the cap, starting in FloatExp numbers
// where inFloatExp, their doubles stages in those lanes, with the runs of
// tables (null: no table; second-order runs where it has any); the rest as
// DeepPixelSetup's defaults.
DeepPixelSetup MakeDeepPixelSetup(const ReferenceOrbit& orbit, const BlaTables* tables,
                                  uint32_t cap, bool inFloatExp, DeepLanes lanes);

struct DeepPixelOutcome {
  uint32_t Count;    // smallest n >= 1 with |z_n|^2 > 4, or the cap
  uint64_t Skipped;  // iterations the table skipped
  // The continuous escape time less Count, 0 at the cap: from the first
  // |z_k| past DeepSmoothRadius, k + 1 - log2(log |z_k| / log R) - 4 -
  // Count, within (-1, 3) (the larger where c is near -2 and |z| grows
  // slowly past 2).
  float Fraction;
  // The distance estimate 2 |z| ln |z| / |dz/dc| (at the same |z| as the
  // fraction) as a vector in pixel spacings, pointing away from the set:
  // x along the picture's rows (the real axis), y down its columns (minus
  // the imaginary axis), 2 z ln |z| / (dz/dc) of the plane's complex
  // numbers; 0 at the cap, +infinity where dz/dc vanished.
  float DistanceX, DistanceY;
  // Ended at the cap's count by coming back to a state it had before, a
  // cycle it would follow to the cap.
  bool Cycled;
  // The bound on its delta's rounding error (deep_doubt.h) reached an
  // escape test that could have gone the other way: with StopAtDoubt, Count
  // is only where it stopped, and the pixel is to be computed again more
  // precisely; else the count is the perturbation's, in doubt.
  bool Doubtful = false;
};

// The escape radius of the continuous escape time: large, so that it is
// smooth to the eye, and reached a few steps past |z| = 2.
constexpr double DeepSmoothRadius = 65536.0;  // 2^16

// Fraction for a pixel that escaped with z at c, iterating on in doubles.
float DeepEscapeFraction(double zr, double zi, double cr, double ci);
// The fraction and the distance estimate from z at the escape, c, and
// dz/dc in units of the spacing h there, as the pixel loop forms them.
DeepPixelOutcome DeepEscapeValues(double zr, double zi, double cr, double ci, double jr, double ji,
                                  double h);

// dc: the pixel's offset from the reference point.
DeepPixelOutcome IterateDeepPixel(const DeepPixelSetup& setup, FloatExp dcr, FloatExp dci);

// count pixels; outcomes[i] is what IterateDeepPixel gives for dcr[i], dci[i].
// Their skips, searches and lane passes are added to counters where given.
void IterateDeepPixels(const DeepPixelSetup& setup, const FloatExp* dcr, const FloatExp* dci,
                       int count, DeepPixelOutcome* outcomes, DeepCounters* counters = nullptr);
