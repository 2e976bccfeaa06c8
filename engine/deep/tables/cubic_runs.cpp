#include "engine/deep/tables/cubic_runs.h"

#include <math.h>

#include <vector>

#include "engine/deep/location/deep_location.h"
#include "engine/deep/numbers/double_complex.h"

namespace {

// What a run may drop at each step, as a share of that step's linear term
// 2 Z l: half an ulp, as in the other tables.
constexpr double Epsilon = 0x1p-53;
// Nearer than this to |Z| = 2 the reference is about to escape: no run
// passes there.
constexpr double LeastEscapeRoom = 0x1p-48;
// The runs may take this much memory (some 1,200,000 iterations of orbit);
// longer orbits have none.
constexpr size_t BudgetBytes = DeepThirdOrderRunsBytes;
static_assert(sizeof(CubicRun) + sizeof(double) <= DeepThirdOrderBytesPerIteration,
              "the memory check's bytes an iteration");

inline double Magnitude(DoubleComplex a) { return sqrt(a.Re * a.Re + a.Im * a.Im); }

// The larger, and NaN where either is: a NaN bound leaves no radius.
inline double Larger(double a, double b) { return a > b || a != a ? a : b; }

// The coefficients' order: A, B of delta and dc; C, D, E of delta^2,
// delta dc, dc^2; F, G, H, I of delta^3, delta^2 dc, delta dc^2, dc^3.
enum { A, B, C, D, E, F, G, H, I, Terms };

// A run as it is built. Over its steps k = 0 .. 2^level - 1, the step's
// input delta_k has parts l_k, q_k, t_k of the first, second and third
// orders in delta and dc (delta_0 = delta). The step from Z_k keeps
// 2 Z_k delta_k + dc and of delta_k^2 the second and third orders, and
// drops q_k^2 + 2 t_k (l_k + q_k) + t_k^2. That is at most half an ulp of
// the linear term 2 Z_k l_k where
//   |t_k| <= eps / 2 |Z_k|  and  |q_k|^2 <= eps / 2 |Z_k| |A_k| |delta|
// and |delta| >= 2 |B_k| |dc| / |A_k|, so that |l_k| >= |A_k| |delta| / 2;
// and |l_k| <= T_k / 2, T_k = min(|Z_k| / 2, 2 - |Z_k|), keeps the pixel
// from escaping or needing a rebase inside the run, as for the
// second-order runs. The bounds are maxima over k, so that a merged run's
// follow from its halves' by the triangle inequality.
struct Building {
  DoubleComplex K[Terms];
  double Sa, Sb;  // max |A_k| / T_k, max |B_k| / T_k
  double Q[3];    // max |C_k| / |Z_k|, and of D_k and E_k
  double T[4];    // max |F_k| / |Z_k|, and of G_k, H_k and I_k
  double Qa[3];   // max |C_k|^2 / (|Z_k| |A_k|), and of D_k and E_k
  double Ba;      // max |B_k| / |A_k|
};

Building SingleStep(double zr, double zi) {
  // delta' = 2 Z delta + delta^2 + dc, exactly: nothing is dropped at its
  // only step, whose input is the pixel's delta.
  Building run{};
  run.K[A] = {2.0 * zr, 2.0 * zi};
  run.K[B] = {1.0, 0.0};
  run.K[C] = {1.0, 0.0};
  const double z = sqrt(zr * zr + zi * zi);
  const double room = z / 2.0 < 2.0 - z ? z / 2.0 : 2.0 - z;
  run.Sa = room >= LeastEscapeRoom ? 1.0 / room : HUGE_VAL;
  return run;
}

// y's map after x's, to the third order: y(X, dc) with X = x(delta, dc).
void Compose(const DoubleComplex* y, const DoubleComplex* x, DoubleComplex* out) {
  const DoubleComplex xa2 = x[A] * x[A], xb2 = x[B] * x[B], xab = x[A] * x[B];
  out[A] = y[A] * x[A];
  out[B] = y[A] * x[B] + y[B];
  out[C] = y[A] * x[C] + y[C] * xa2;
  out[D] = y[A] * x[D] + Times(2.0, y[C] * xab) + y[D] * x[A];
  out[E] = y[A] * x[E] + y[C] * xb2 + y[D] * x[B] + y[E];
  out[F] = y[A] * x[F] + Times(2.0, y[C] * (x[A] * x[C])) + y[F] * (xa2 * x[A]);
  out[G] = y[A] * x[G] + Times(2.0, y[C] * (x[A] * x[D] + x[B] * x[C])) + y[D] * x[C] +
           Times(3.0, y[F] * (xa2 * x[B])) + y[G] * xa2;
  out[H] = y[A] * x[H] + Times(2.0, y[C] * (x[A] * x[E] + x[B] * x[D])) + y[D] * x[D] +
           Times(3.0, y[F] * (x[A] * xb2)) + Times(2.0, y[G] * xab) + y[H] * x[A];
  out[I] = y[A] * x[I] + Times(2.0, y[C] * (x[B] * x[E])) + y[D] * x[E] + y[F] * (xb2 * x[B]) +
           y[G] * xb2 + y[H] * x[B] + y[I];
}

// x, then y. y's steps see x's output as their input: their parts are
// those of y_k composed with x, bounded term by term.
Building Merge(const Building& x, const Building& y) {
  Building run;
  Compose(y.K, x.K, run.K);
  double m[Terms];
  for (int t = 0; t < Terms; ++t) m[t] = Magnitude(x.K[t]);
  const double a = y.Sa / 2.0;  // |A_k| / |Z_k| <= |A_k| / (2 T_k)
  const double c = y.Q[0], d = y.Q[1], e = y.Q[2];
  run.Sa = Larger(x.Sa, y.Sa * m[A]);
  run.Sb = Larger(x.Sb, y.Sa * m[B] + y.Sb);
  run.Q[0] = Larger(x.Q[0], a * m[C] + c * m[A] * m[A]);
  run.Q[1] = Larger(x.Q[1], a * m[D] + 2.0 * c * m[A] * m[B] + d * m[A]);
  run.Q[2] = Larger(x.Q[2], a * m[E] + c * m[B] * m[B] + d * m[B] + e);
  const double f = y.T[0], g = y.T[1], h = y.T[2], i = y.T[3];
  run.T[0] = Larger(x.T[0], a * m[F] + 2.0 * c * m[A] * m[C] + f * m[A] * m[A] * m[A]);
  run.T[1] = Larger(x.T[1], a * m[G] + 2.0 * c * (m[A] * m[D] + m[B] * m[C]) + d * m[C] +
                                3.0 * f * m[A] * m[A] * m[B] + g * m[A] * m[A]);
  run.T[2] = Larger(x.T[2], a * m[H] + 2.0 * c * (m[A] * m[E] + m[B] * m[D]) + d * m[D] +
                                3.0 * f * m[A] * m[B] * m[B] + 2.0 * g * m[A] * m[B] + h * m[A]);
  run.T[3] = Larger(x.T[3], a * m[I] + 2.0 * c * m[B] * m[E] + d * m[E] + f * m[B] * m[B] * m[B] +
                                g * m[B] * m[B] + h * m[B] + i);
  // |C_k|^2 / (|Z_k| |A_k|) of y's steps, where A_k is y's A_k times x's A:
  // (u + v)^2 <= 2 (u^2 + v^2), and (u + v + w)^2 <= 3 (u^2 + v^2 + w^2).
  const double ca = y.Qa[0], da = y.Qa[1], ea = y.Qa[2];
  const double ax = m[A];
  if (!(ax > 0.0)) {
    run.Qa[0] = run.Qa[1] = run.Qa[2] = run.Ba = HUGE_VAL;
    return run;
  }
  // B_k / A_k of y's steps: x's B / A, and y's own over x's A.
  run.Ba = Larger(x.Ba, (m[B] + y.Ba) / ax);
  run.Qa[0] = Larger(x.Qa[0], 2.0 * (a * m[C] * m[C] / ax + ca * ax * ax * ax));
  run.Qa[1] = Larger(x.Qa[1], 3.0 * (a * m[D] * m[D] / ax + 4.0 * ca * ax * m[B] * m[B] + da * ax));
  run.Qa[2] =
      Larger(x.Qa[2],
             4.0 * (a * m[E] * m[E] + ca * m[B] * m[B] * m[B] * m[B] + da * m[B] * m[B] + ea) / ax);
  return run;
}

// The largest |delta| = R and the least for which every step's bounds
// hold, for |dc| <= d, squared: each of the terms of a bound takes an
// equal share of it; and |delta| >= 2 Ba d.
//   f R^3 + g R^2 d + h R d^2 + i d^3 <= eps / 2                (t_k)
//   3 (Ca R^3 + Da R d^2 + Ea d^4 / R) <= eps / 2               (q_k^2)
//   Sa R + Sb d <= 1/2                                           (escape)
void Radii(const Building& run, double d, double* radius2, double* low2) {
  *radius2 = *low2 = 0.0;
  const double share = Epsilon / 8.0;  // each of four terms
  if (!(run.T[3] * d * d * d <= share)) return;
  double r = (0.5 - run.Sb * d) / run.Sa;
  const auto atMost = [&](double bound) {
    if (bound < r || bound != bound) r = bound;
  };
  atMost(cbrt(share / run.T[0]));
  atMost(sqrt(share / (run.T[1] * d)));
  atMost(share / (run.T[2] * d * d));
  const double third = Epsilon / 18.0;  // each of three terms, after the 3
  atMost(cbrt(third / run.Qa[0]));
  atMost(third / (run.Qa[1] * d * d));
  const double fromE = run.Qa[2] * d * d * d * d / third, fromB = 2.0 * run.Ba * d;
  const double low = fromE > fromB || fromE != fromE ? fromE : fromB;
  if (!(r > 0.0) || !(low < r) || low != low) return;
  const double r2 = r * r;
  if (r2 - r2 != 0.0) return;
  *radius2 = r2;
  *low2 = low * low;
}

CubicRun Kept(const Building& run, double d) {
  CubicRun kept;
  for (int t = 0; t < Terms; ++t) {
    kept.K[2 * t] = run.K[t].Re;
    kept.K[2 * t + 1] = run.K[t].Im;
  }
  Radii(run, d, &kept.Radius2, &kept.Low2);
  for (double v : kept.K) {
    if (v - v != 0.0) kept.Radius2 = 0.0;
  }
  return kept;
}

// Levels 1 to CubicTop built in tiles of TileStarts starts, one on top of
// the other in scratch that stays in the cache.
constexpr size_t TileStarts = 4096;
constexpr size_t LeastTilesAPart = 1;

void BuildTile(const ReferenceOrbit& orbit, double d, size_t steps, size_t first, size_t end,
               std::vector<Building>& scratch, CubicRuns& runs) {
  const size_t reach = size_t{1} << CubicLevel;
  const size_t singleEnd = end + reach - 1 < steps ? end + reach - 1 : steps;
  for (size_t t = first; t < singleEnd; ++t)
    scratch[t - first] = SingleStep(orbit.Re[t + 1], orbit.Im[t + 1]);
  for (int k = 1; k <= CubicLevel; ++k) {
    const size_t span = size_t{1} << k, half = span / 2;
    const size_t needed = end + reach - span;
    const size_t last = steps >= span ? steps - span + 1 : 0;
    const size_t levelEnd = needed < last ? needed : last;
    for (size_t t = first; t < levelEnd; ++t) {
      Building& run = scratch[t - first];
      run = Merge(run, scratch[t - first + half]);
      if (t < end && k == CubicLevel) {
        runs.Runs[t] = Kept(run, d);
        runs.Radius2[t] = runs.Runs[t].Radius2;
      }
    }
    // No run from the starts past the last: never valid.
    if (k == CubicLevel) {
      for (size_t t = levelEnd > first ? levelEnd : first; t < end; ++t) {
        runs.Runs[t] = CubicRun{};
        runs.Radius2[t] = 0.0;
      }
    }
  }
}

}  // namespace

CubicRuns BuildCubicRuns(const ReferenceOrbit& orbit, FloatExp largestDc, ThreadTeam& team) {
  CubicRuns runs;
  const size_t steps = orbit.Last < 1 ? 0 : orbit.Last - 1;
  if (steps < (size_t{1} << CubicLevel)) return runs;
  if (steps * (sizeof(CubicRun) + sizeof(double)) > BudgetBytes) return runs;
  const double d = ToDouble(largestDc);
  runs.Starts = steps;
  runs.Runs.resize(steps);
  runs.Radius2.resize(steps);
  const size_t tiles = (steps + TileStarts - 1) / TileStarts;
  InParts(
      team, tiles,
      [&](size_t firstTile, size_t endTile) {
        std::vector<Building> scratch(TileStarts + (size_t{1} << CubicLevel) - 1);
        for (size_t tile = firstTile; tile < endTile; ++tile) {
          const size_t first = tile * TileStarts;
          const size_t end = first + TileStarts < steps ? first + TileStarts : steps;
          BuildTile(orbit, d, steps, first, end, scratch, runs);
        }
      },
      LeastTilesAPart);
  return runs;
}
