// Compiled once per instruction set: in the one-pixel loop and in each lane kernel file.
// The bound E on the error that rounding has put into a pixel's delta,
// carried beside it, and the test of whether the count it gives could be
// another. For the one-pixel loop and the lanes' kernels alike. Internal
// linkage: each kernel file, built for its own instruction set, keeps its
// own copy.
//
// E grows as the error does: over a plain step by |2 z| + E (z = Z_m +
// delta before it), over a run by |A| (|A + 2 C delta + D dc| + |C| E for
// a second-order one), over a rebase by 1; and each adds its own rounding
// and, for a run, what the run leaves out: at most DoubtUnit (four units
// in the last place) times the magnitudes of its terms (the sums of their
// parts' magnitudes, at least the complex ones, |delta| + E for |delta|),
// once for each iteration a run stands for. So it holds for any E, as long
// as each run taken holds |delta| + E within its radius.
#pragma once

#include <math.h>

namespace {

constexpr double DoubtUnit = 0x1p-51;
// Past this E the count is in doubt wherever it is: the bound holds for
// any E (a step carries E^2, a skip is taken only where the run holds for
// |delta| + E), but near the escape it grows some fourfold a step.
constexpr double DoubtRadius = 1.0;
// From this E on every escape test asks whether it is in doubt, and a
// pixel that comes back to a state it had is in doubt too.
constexpr double DoubtScreen = 0x1p-10;
// Below this |z|^2 (with E under DoubtScreen) no escape is in doubt.
constexpr double DoubtNearEscape = (2.0 - 0x1p-9) * (2.0 - 0x1p-9);
// What forming z = Z_m + delta for the escape test rounds, with Z_m's own
// rounding, where |z| is near 2.
constexpr double DoubtFormingSlack = 0x1p-45;
static_assert(DoubtScreen + DoubtFormingSlack < 0x1p-9,
              "below the screen, only tests near the escape radius can be in doubt");

// Whether a step that leaves |z|^2 = full with the bound err needs a closer
// look: near the escape radius, or with E past DoubtScreen.
inline bool DoubtNear(double full, double err) {
  return DoubtNearEscape < full || !(err < DoubtScreen);
}

// Whether the escape test at |z|^2 = full could have gone the other way
// within err.
inline bool Doubtful(double full, double err) {
  if (!(err < DoubtRadius)) return true;
  const double s = sqrt(full), e = err + DoubtFormingSlack;
  return 4.0 < full ? !(2.0 < s - e) : 2.0 < s + e;
}

// What the sums of SurelyWithin may lose below the normal doubles.
constexpr double SurelyWithinFloor = 0x1p-1060;

// Whether (sqrt(norm) + err)^2 < radius2 holds for sure, without a square
// root: it is at most norm (1 + 2^-32) + err^2 (2^32 + 1), as 2 a b <= a^2 /
// 2^32 + 2^32 b^2, and the larger factors and the floor cover this sum's
// own rounding, underflow too. Where it says no, the test with the root
// decides.
inline bool SurelyWithin(double norm, double err, double radius2) {
  const double e = err * 0x1p17;
  return norm * (1.0 + 0x1p-31) + e * e + SurelyWithinFloor < radius2;
}

// Whether a pixel that came back to a state it had, with the bound err,
// may not be in a cycle at all.
inline bool CycleDoubtful(double err) { return !(err < DoubtScreen); }

// The bound after a rebase delta <- Z_m + delta: the sum's rounding and
// Z_m's own, as the one-pixel loop's RebaseError forms it.
inline double DoubtRebase(double err, double zr, double zi, double xr, double xi) {
  return err + (fabs(zr) + fabs(zi) + (fabs(xr) + fabs(xi))) * DoubtUnit;
}

}  // namespace
