#include "engine/deep/landing_runs.h"

#include <math.h>

namespace {

// A step's dropped delta^2 may be at most this share of its linear term,
// as in the table: half an ulp.
constexpr double StepEpsilon = 0x1p-53;
// A landing keeps a run before each fall of its radius by this factor or
// more, so that a pixel whose delta is just too large for one run loses
// little against the table's runs.
constexpr double RunRadiusFall = 16.0;

bool Finite(double x) { return x - x == 0.0; }

}  // namespace

LandingRuns BuildLandingRuns(const ReferenceOrbit& orbit, FloatExp largestDc) {
  LandingRuns landings;
  const double dc = ToDouble(largestDc);
  if (orbit.Last < 2 || !Finite(dc)) return landings;
  landings.At.assign(size_t{orbit.Last} + 1, 0);
  uint32_t start = 1;
  // Each landing's runs grow a step at a time, as the table's merge would
  // compose them: delta' = A delta + B dc holds while |delta| is within the
  // radius, the least over the steps of (r_j - |B| dc) / |A| with r_j the
  // step's own radius and A, B the map before it.
  while (start < orbit.Last) {
    double ar = 1.0, ai = 0.0, br = 0.0, bi = 0.0;
    double radius = INFINITY, lastRun = INFINITY;
    const uint32_t first = static_cast<uint32_t>(landings.Runs.size());
    const auto keep = [&](uint32_t length) {
      landings.Runs.push_back(LandingRun{ar, ai, br, bi, radius * radius, length});
      lastRun = radius;
    };
    uint32_t m = start;
    for (; m < orbit.Last; ++m) {
      const double zr = 2.0 * orbit.Re[m], zi = 2.0 * orbit.Im[m];
      const double slack = StepEpsilon * hypot(zr, zi) - hypot(br, bi) * dc;
      const double a = hypot(ar, ai);
      double next = 0.0;
      if (slack > 0.0) next = a != 0.0 && slack / a < radius ? slack / a : radius;
      const uint32_t length = m - start;
      if (length >= LandingShortestRun && !(next * RunRadiusFall >= lastRun)) keep(length);
      if (next == 0.0) break;
      const double nar = zr * ar - zi * ai, nai = zr * ai + zi * ar;
      const double nbr = zr * br - zi * bi + 1.0, nbi = zr * bi + zi * br;
      if (!Finite(nar) || !Finite(nai) || !Finite(nbr) || !Finite(nbi)) break;
      ar = nar, ai = nai, br = nbr, bi = nbi;
      radius = next;
    }
    if (m == orbit.Last && m - start >= LandingShortestRun) keep(m - start);  // to the orbit's end
    if (landings.Runs.size() > first) {
      landings.At[start] = static_cast<uint32_t>(landings.First.size()) + 1;
      landings.First.push_back(first);
    }
    // The next landing is past the step where even delta = 0 had no room.
    start = m + 1;
  }
  landings.First.push_back(static_cast<uint32_t>(landings.Runs.size()));
  if (landings.First.size() == 1) landings = LandingRuns{};
  return landings;
}
