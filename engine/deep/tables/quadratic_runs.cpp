#include "engine/deep/tables/quadratic_runs.h"

#include <math.h>

#include "engine/deep/location/deep_location.h"

namespace {

// What a run may drop, as a share of each step's linear term: half an ulp,
// as in the linear table, so that a run errs no more than the plain steps
// it replaces round.
constexpr double Epsilon = 0x1p-53;
// Nearer than this to |Z| = 2 the reference is about to escape: no run
// passes there, since its pixels' escapes could fall inside one.
constexpr double LeastEscapeRoom = 0x1p-48;

// A run as it is built. Over its steps k = 0 .. 2^level - 1, the step's
// input delta_k is l_k + q_k, the linear part l_k = A_k delta + B_k dc and
// the quadratic part q_k = C_k delta^2 + D_k delta dc + E_k dc^2 (A_0 = 1,
// the rest 0). The step from Z_k drops 2 l_k q_k + q_k^2 of its delta_k^2,
// at most eps of its linear term 2 Z_k l_k while |q_k| <= eps |Z_k|; and
// |l_k| <= T_k / 2, T_k = min(|Z_k| / 2, 2 - |Z_k|), keeps the pixel from
// escaping or needing a rebase inside the run. The bounds are maxima over
// k, so that a merged run's follow from its halves' by the triangle
// inequality.
struct Building {
  double Ar, Ai, Br, Bi, Cr, Ci, Dr, Di, Er, Ei;
  double Sa, Sb;      // max |A_k| / T_k, max |B_k| / T_k
  double Cq, Dq, Eq;  // max |C_k| / |Z_k|, and the same of D_k and E_k
};

double Magnitude(double re, double im) { return sqrt(re * re + im * im); }

// The larger, and NaN where either is: a NaN bound leaves no radius.
double Larger(double a, double b) { return a > b || a != a ? a : b; }

Building SingleStep(double zr, double zi) {
  // delta' = 2 Z delta + delta^2 + dc, exactly: nothing is dropped at its
  // only step, whose input is the pixel's delta.
  Building run{};
  run.Ar = 2.0 * zr;
  run.Ai = 2.0 * zi;
  run.Br = 1.0;
  run.Cr = 1.0;
  const double z = Magnitude(zr, zi);
  const double room = z / 2.0 < 2.0 - z ? z / 2.0 : 2.0 - z;
  run.Sa = room >= LeastEscapeRoom ? 1.0 / room : HUGE_VAL;
  return run;
}

// x, then y.
Building Merge(const Building& x, const Building& y) {
  Building run;
  const double ax2r = x.Ar * x.Ar - x.Ai * x.Ai, ax2i = 2.0 * x.Ar * x.Ai;
  const double bx2r = x.Br * x.Br - x.Bi * x.Bi, bx2i = 2.0 * x.Br * x.Bi;
  const double abr = x.Ar * x.Br - x.Ai * x.Bi, abi = x.Ar * x.Bi + x.Ai * x.Br;
  run.Ar = y.Ar * x.Ar - y.Ai * x.Ai;
  run.Ai = y.Ar * x.Ai + y.Ai * x.Ar;
  run.Br = y.Ar * x.Br - y.Ai * x.Bi + y.Br;
  run.Bi = y.Ar * x.Bi + y.Ai * x.Br + y.Bi;
  run.Cr = (y.Ar * x.Cr - y.Ai * x.Ci) + (y.Cr * ax2r - y.Ci * ax2i);
  run.Ci = (y.Ar * x.Ci + y.Ai * x.Cr) + (y.Cr * ax2i + y.Ci * ax2r);
  run.Dr =
      (y.Ar * x.Dr - y.Ai * x.Di) + 2.0 * (y.Cr * abr - y.Ci * abi) + (y.Dr * x.Ar - y.Di * x.Ai);
  run.Di =
      (y.Ar * x.Di + y.Ai * x.Dr) + 2.0 * (y.Cr * abi + y.Ci * abr) + (y.Dr * x.Ai + y.Di * x.Ar);
  run.Er = (y.Ar * x.Er - y.Ai * x.Ei) + (y.Cr * bx2r - y.Ci * bx2i) + (y.Dr * x.Br - y.Di * x.Bi) +
           y.Er;
  run.Ei = (y.Ar * x.Ei + y.Ai * x.Er) + (y.Cr * bx2i + y.Ci * bx2r) + (y.Dr * x.Bi + y.Di * x.Br) +
           y.Ei;
  // y's steps see x's output as their input: A_k of y times x's, and so on.
  const double ax = Magnitude(x.Ar, x.Ai), bx = Magnitude(x.Br, x.Bi);
  const double cx = Magnitude(x.Cr, x.Ci), dx = Magnitude(x.Dr, x.Di);
  const double ex = Magnitude(x.Er, x.Ei);
  const double sq = y.Sa / 2.0;  // |A_k| / |Z_k| <= |A_k| / (2 T_k)
  run.Sa = Larger(x.Sa, y.Sa * ax);
  run.Sb = Larger(x.Sb, y.Sa * bx + y.Sb);
  run.Cq = Larger(x.Cq, sq * cx + y.Cq * ax * ax);
  run.Dq = Larger(x.Dq, sq * dx + 2.0 * y.Cq * ax * bx + y.Dq * ax);
  run.Eq = Larger(x.Eq, sq * ex + y.Cq * bx * bx + y.Dq * bx + y.Eq);
  return run;
}

// The largest |delta| = R with Cq R^2 + Dq R d + Eq d^2 <= eps and
// Sa R + Sb d <= 1/2 for |dc| <= d, squared; 0 where there is none.
double Radius2(const Building& run, double d) {
  const double left = Epsilon - run.Eq * d * d;
  const double linear = run.Dq * d;
  // The positive root of Cq R^2 + linear R - left, in the form that does
  // not cancel.
  const double quadratic = 2.0 * left / (linear + sqrt(linear * linear + 4.0 * run.Cq * left));
  const double escape = (0.5 - run.Sb * d) / run.Sa;
  if (!(left > 0.0) || !(quadratic > 0.0) || !(escape > 0.0)) return 0.0;
  const double radius = quadratic < escape ? quadratic : escape;
  const double radius2 = radius * radius;
  return radius2 - radius2 == 0.0 ? radius2 : 0.0;
}

QuadraticRun Kept(const Building& run, double d) {
  QuadraticRun kept{run.Ar, run.Ai, run.Br, run.Bi, run.Cr,         run.Ci,
                    run.Dr, run.Di, run.Er, run.Ei, Radius2(run, d)};
  const double values[] = {run.Ar, run.Ai, run.Br, run.Bi, run.Cr,
                           run.Ci, run.Dr, run.Di, run.Er, run.Ei};
  for (double v : values) {
    if (v - v != 0.0) kept.Radius2 = 0.0;
  }
  return kept;
}

// The dense levels: runs of 2^6 to 2^QuadraticMostDenseTop from every m,
// so that a pixel takes a long run where it stands. With only a few, the
// longest run from an odd m - 1 is short, and a run of a power of two
// added to it keeps m - 1 odd: a pixel beside a deep minibrot never
// climbs, and chains short runs through a whole period.
constexpr int LeastDenseTop = 7;
// The runs may take this much memory: the most dense levels an orbit's
// runs fit in, LeastDenseTop at least, else none.
constexpr size_t DenseBudgetBytes = DeepSecondOrderRunsBytes;
// What a render's memory check counts for them an iteration bounds every
// level dense, and the sparse levels above, halving, as one more.
static_assert((QuadraticMostDenseTop - QuadraticShortestRun + 2) * sizeof(QuadraticRun) +
                      (QuadraticMostDenseTop - QuadraticShortestRun + 1) * sizeof(double) <=
                  DeepSecondOrderBytesPerIteration,
              "the memory check's bytes an iteration");

// Levels 0 to TileTop are built in tiles of TileStarts starts, one level
// on top of the other in scratch that stays in the cache; the tiles' runs
// of TileTop then build the levels above. TileStarts is a multiple of the
// stride of every level built in tiles.
constexpr int TileTop = QuadraticMostDenseTop;
// Each tile also merges the 2^TileTop - 1 starts past its end that its
// longest runs read, so a tile of 2^TileTop starts merges nearly twice its
// own; of four times that, a quarter more. Tiles are as long as that where
// the orbit has two of them for each of the team's members.
constexpr size_t TileStarts = size_t{1} << TileTop;
constexpr size_t MostTileStarts = 4 * TileStarts;
constexpr size_t TilesAMember = 2;
// Fewer tiles than this a part are not worth waking a thread.
constexpr size_t LeastTilesAPart = 1;
// Nor fewer merges of a sparse level than this.
constexpr size_t LeastSparseRunsAPart = 4096;

struct Shape {
  size_t Steps;  // the single steps, from m = 1
  int Top;       // the highest level
  int DenseTop;
  int Shift(int k) const { return k > DenseTop ? k - DenseTop : 0; }
  size_t LevelSize(int k) const {
    const size_t span = size_t{1} << k;
    return Steps < span ? 0 : ((Steps - span) >> Shift(k)) + 1;
  }
  int DenseLevels() const {
    return DenseTop < QuadraticShortestRun ? 0 : DenseTop - QuadraticShortestRun + 1;
  }
  size_t KeptBytes() const {
    size_t runs = 0;
    for (int k = QuadraticShortestRun; k <= Top; ++k) runs += LevelSize(k);
    return runs * sizeof(QuadraticRun) + Steps * DenseLevels() * sizeof(double);
  }
};

// The starts from first to end of levels 0 to TileTop, built in scratch:
// level k from t is level k - 1 from t, then from t + 2^(k - 1), each level
// in place for the starts that it keeps or the levels above read. Keeps
// the runs from those starts, and in top each run of the highest level
// built.
void BuildTile(const ReferenceOrbit& orbit, double d, const Shape& shape, size_t first, size_t end,
               std::vector<Building>& scratch, QuadraticRuns& runs, TableVector<Building>& top) {
  const int highest = shape.Top < TileTop ? shape.Top : TileTop;
  const size_t reach = size_t{1} << highest;
  const size_t singleEnd = end + reach - 1 < shape.Steps ? end + reach - 1 : shape.Steps;
  for (size_t t = first; t < singleEnd; ++t)
    scratch[t - first] = SingleStep(orbit.Re[t + 1], orbit.Im[t + 1]);
  for (int k = 1; k <= highest; ++k) {
    const size_t span = size_t{1} << k, half = span / 2;
    const int shift = shape.Shift(k);
    const size_t needed = end + reach - span, last = shape.Steps - span + 1;
    const size_t levelEnd = needed < last ? needed : last;
    for (size_t t = first; t < levelEnd; t += size_t{1} << shift) {
      Building& run = scratch[t - first];
      run = Merge(run, scratch[t - first + half]);
      if (t >= end) continue;  // read by the levels above only
      if (k >= QuadraticShortestRun) {
        const QuadraticRun kept = Kept(run, d);
        runs.Runs[runs.LevelStart[k] + (t >> shift)] = kept;
        if (k <= shape.DenseTop)
          runs.DenseRadius2[t * shape.DenseLevels() + (k - QuadraticShortestRun)] = kept.Radius2;
      }
      if (k == highest) top[t >> shift] = run;
    }
  }
  // The dense levels' chains past their last runs: zeros, never valid.
  const int dense = shape.DenseLevels();
  const size_t shortestLevel = dense == 0 ? end : shape.LevelSize(shape.DenseTop);
  for (size_t t = first > shortestLevel ? first : shortestLevel; t < end; ++t) {
    for (int k = QuadraticShortestRun; k < QuadraticShortestRun + dense; ++k) {
      if (t >= shape.LevelSize(k)) runs.DenseRadius2[t * dense + (k - QuadraticShortestRun)] = 0.0;
    }
  }
}

}  // namespace

QuadraticRuns BuildQuadraticRuns(const ReferenceOrbit& orbit, FloatExp largestDc, ThreadTeam& team,
                                 int denseTop) {
  QuadraticRuns runs;
  Shape shape;
  shape.Steps = orbit.Last < 1 ? 0 : orbit.Last - 1;
  shape.Top = 0;
  while ((size_t{2} << shape.Top) <= shape.Steps) ++shape.Top;
  if (shape.Top < QuadraticShortestRun) return runs;  // no level: Top() below it
  // Beyond the budget even with LeastDenseTop (orbits of some 1,500,000
  // iterations), none: sparse runs, from where their length divides m - 1
  // only, leave a pixel chaining short ones.
  shape.DenseTop =
      denseTop >= 0 && denseTop < QuadraticMostDenseTop ? denseTop : QuadraticMostDenseTop;
  while (denseTop < 0 && shape.DenseTop > LeastDenseTop && shape.KeptBytes() > DenseBudgetBytes)
    --shape.DenseTop;
  if (denseTop < 0 && shape.KeptBytes() > DenseBudgetBytes) return runs;
  runs.DenseTop = shape.DenseTop;
  const double d = ToDouble(largestDc);
  runs.LevelStart.assign(shape.Top + 2, 0);
  for (int k = QuadraticShortestRun; k <= shape.Top; ++k)
    runs.LevelStart[k + 1] = runs.LevelStart[k] + shape.LevelSize(k);
  runs.Runs.resize(runs.LevelStart[shape.Top + 1]);
  // Written in the tiles, on every thread: a page's first write costs a
  // fault, and these hold some 100 MB at 5e227.
  runs.DenseRadius2.resize(shape.Steps * shape.DenseLevels());
  const int highest = shape.Top < TileTop ? shape.Top : TileTop;
  TableVector<Building> top(shape.LevelSize(highest));
  size_t tileStarts = TileStarts;
  while (2 * tileStarts <= MostTileStarts &&
         shape.Steps / (2 * tileStarts) >= TilesAMember * team.Members)
    tileStarts *= 2;
  const size_t tiles = (shape.Steps + tileStarts - 1) / tileStarts;
  InParts(
      team, tiles,
      [&](size_t firstTile, size_t endTile) {
        std::vector<Building> scratch(tileStarts + (size_t{1} << highest) - 1);
        for (size_t tile = firstTile; tile < endTile; ++tile) {
          const size_t first = tile * tileStarts;
          const size_t end = first + tileStarts < shape.Steps ? first + tileStarts : shape.Steps;
          BuildTile(orbit, d, shape, first, end, scratch, runs, top);
        }
      },
      LeastTilesAPart);
  // Level k from t: level k - 1 from t, then from t + 2^(k - 1), which
  // above the dense levels is 2^DenseTop runs on; on the team, from one
  // vector into the other, taken in turn.
  const size_t second = size_t{1} << shape.DenseTop;
  TableVector<Building> above(highest < shape.Top ? runs.LevelSize(highest + 1) : 0);
  for (int k = highest + 1; k <= shape.Top; ++k) {
    const size_t size = runs.LevelSize(k);
    InParts(
        team, size,
        [&](size_t first, size_t end) {
          for (size_t j = first; j < end; ++j) {
            above[j] = Merge(top[2 * j], top[2 * j + second]);
            runs.Runs[runs.LevelStart[k] + j] = Kept(above[j], d);
          }
        },
        LeastSparseRunsAPart);
    top.swap(above);
  }
  return runs;
}
