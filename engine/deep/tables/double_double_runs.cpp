#include "engine/deep/tables/double_double_runs.h"

#include "engine/deep/numbers/double_double.h"

namespace {

// Coefficients past this size are not kept: their products could leave the
// doubles.
constexpr double LargestPart = 0x1p900;
// Past this |Z|^2 no run is taken: a pixel may escape near there.
constexpr double LargestRunNorm = 3.9;
// What rounding a size or a radius in doubles may take off or add.
constexpr double Up = 1.0 + 0x1p-50, Down = 1.0 - 0x1p-48;

inline bool Kept(double x) { return fabs(x) < LargestPart; }

DoubleDoubleRun SingleStep(const DoubleDoubleOrbit& orbit, size_t m) {
  DoubleDoubleRun run{};
  run.ArHi = 2.0 * orbit.ReHi[m];
  run.ArLo = 2.0 * orbit.ReLo[m];
  run.AiHi = 2.0 * orbit.ImHi[m];
  run.AiLo = 2.0 * orbit.ImLo[m];
  run.BrHi = 1.0;
  run.ASize = UpperModulus(run.ArHi, run.AiHi);
  run.BSize = 1.0;
  const double re = orbit.ReHi[m], im = orbit.ImHi[m];
  // delta' = 2 Z delta + delta^2 + dc: linear while |delta| <= eps |2 Z|.
  if (re * re + im * im < LargestRunNorm && Kept(run.ArHi) && Kept(run.AiHi))
    run.Radius = DoubleDoubleRunEpsilon * run.ASize * Down * Down;
  return run;
}

// x, then y.
DoubleDoubleRun Merge(const DoubleDoubleRun& x, const DoubleDoubleRun& y, double largestDc) {
  const DoubleDouble xar{x.ArHi, x.ArLo}, xai{x.AiHi, x.AiLo};
  const DoubleDouble xbr{x.BrHi, x.BrLo}, xbi{x.BiHi, x.BiLo};
  const DoubleDouble yar{y.ArHi, y.ArLo}, yai{y.AiHi, y.AiLo};
  const DoubleDouble ybr{y.BrHi, y.BrLo}, ybi{y.BiHi, y.BiLo};
  const DoubleDouble ar = yar * xar - yai * xai, ai = yar * xai + yai * xar;
  const DoubleDouble br = yar * xbr - yai * xbi + ybr, bi = yar * xbi + yai * xbr + ybi;
  DoubleDoubleRun run{ar.Hi,
                      ar.Lo,
                      ai.Hi,
                      ai.Lo,
                      br.Hi,
                      br.Lo,
                      bi.Hi,
                      bi.Lo,
                      y.ASize * x.ASize * Up,
                      (y.ASize * x.BSize + y.BSize) * Up,
                      0.0};
  if (!(x.Radius > 0.0 && y.Radius > 0.0) || !Kept(ar.Hi) || !Kept(ai.Hi) || !Kept(br.Hi) ||
      !Kept(bi.Hi))
    return run;
  // After x, |delta| <= |Ax| |delta| + |Bx| |dc| must stay within y's radius.
  const double slack = y.Radius - UpperModulus(x.BrHi, x.BiHi) * Up * largestDc;
  if (!(slack > 0.0)) return run;
  double radius = x.Radius;
  if (x.ASize > 0.0) {
    const double yRadius = slack / x.ASize;
    if (yRadius < radius) radius = yRadius;
  }
  run.Radius = radius * Down;
  return run;
}

// The second-order runs' bounds, as the doubles stage's second-order runs
// keep them. Over a run's steps k = 0 .. K - 1, step k's input delta_k is
// l_k + q_k + e_k: the linear part l_k = A_k delta + B_k dc, the quadratic
// part q_k = C_k delta^2 + D_k delta dc + E_k dc^2 and what the run leaves
// out, e_k. Then e_{k+1} = (2 Z_k + 2 (l_k + q_k) + e_k) e_k + 2 l_k q_k +
// q_k^2. While |q_k| <= eps |Z_k|, the step's new part is at most eps
// (|2 Z_k l_k| + |Z_k q_k|), carried to the run's end within eps (|A|
// |delta| + |B| |dc| + |C| |delta|^2 + ...) (the sizes summing their
// terms' magnitudes); and |l_k| <= rho T_k, T_k = min(|Z_k| / 2, 2 -
// |Z_k|), keeps the pixel from escaping or needing a rebase inside the run
// and its error's growth within (1 + rho) a step of |2 Z_k|. The bounds are
// maxima over k, so that a merged run's follow from its halves' by the
// triangle inequality.
constexpr double QuadraticEpsilon = DoubleDoubleRunEpsilon;
constexpr double LinearRoom = 0x1p-46;  // rho
// Nearer than this to |Z| = 2 no run passes: a pixel may escape there.
constexpr double LeastEscapeRoom = 0x1p-48;
// What rounding a bound in doubles may take off, a merge.
constexpr double BoundUp = 1.0 + 0x1p-48;

struct QuadraticBuilding {
  DoubleDoubleRun Linear;  // A and B, as the linear run of the same steps
  double Cr, Ci, Dr, Di, Er, Ei;
  double Cs, Ds, Es;  // the sizes of C, D and E
  double Sa, Sb;      // max |A_k| / T_k, max |B_k| / T_k
  double Cq, Dq, Eq;  // max |C_k| / |Z_k|, and the same of D_k and E_k
};

// The larger, and NaN where either is: a NaN bound leaves no radius.
inline double Larger(double a, double b) { return a > b || a != a ? a : b; }

QuadraticBuilding QuadraticStep(const DoubleDoubleOrbit& orbit, size_t m) {
  QuadraticBuilding run{};
  run.Linear = SingleStep(orbit, m);
  // delta' = 2 Z delta + delta^2 + dc, exactly: nothing is dropped at its
  // only step, whose input is the pixel's delta.
  run.Cr = 1.0;
  run.Cs = 1.0;
  const double z = sqrt(orbit.ReHi[m] * orbit.ReHi[m] + orbit.ImHi[m] * orbit.ImHi[m]);
  const double least = z * (1.0 - 0x1p-48), most = z * (1.0 + 0x1p-48);
  const double room = (least / 2.0 < 2.0 - most ? least / 2.0 : 2.0 - most) * Down;
  run.Sa = room >= LeastEscapeRoom ? 1.0 / room * BoundUp : HUGE_VAL;
  return run;
}

// x, then y.
QuadraticBuilding QuadraticMerge(const QuadraticBuilding& x, const QuadraticBuilding& y,
                                 double largestDc) {
  QuadraticBuilding run;
  run.Linear = Merge(x.Linear, y.Linear, largestDc);
  const double xar = x.Linear.ArHi, xai = x.Linear.AiHi, xbr = x.Linear.BrHi, xbi = x.Linear.BiHi;
  const double yar = y.Linear.ArHi, yai = y.Linear.AiHi;
  const double ax2r = xar * xar - xai * xai, ax2i = 2.0 * xar * xai;
  const double bx2r = xbr * xbr - xbi * xbi, bx2i = 2.0 * xbr * xbi;
  const double abr = xar * xbr - xai * xbi, abi = xar * xbi + xai * xbr;
  run.Cr = (yar * x.Cr - yai * x.Ci) + (y.Cr * ax2r - y.Ci * ax2i);
  run.Ci = (yar * x.Ci + yai * x.Cr) + (y.Cr * ax2i + y.Ci * ax2r);
  run.Dr = (yar * x.Dr - yai * x.Di) + 2.0 * (y.Cr * abr - y.Ci * abi) + (y.Dr * xar - y.Di * xai);
  run.Di = (yar * x.Di + yai * x.Dr) + 2.0 * (y.Cr * abi + y.Ci * abr) + (y.Dr * xai + y.Di * xar);
  run.Er =
      (yar * x.Er - yai * x.Ei) + (y.Cr * bx2r - y.Ci * bx2i) + (y.Dr * xbr - y.Di * xbi) + y.Er;
  run.Ei =
      (yar * x.Ei + yai * x.Er) + (y.Cr * bx2i + y.Ci * bx2r) + (y.Dr * xbi + y.Di * xbr) + y.Ei;
  const double ax = x.Linear.ASize, bx = x.Linear.BSize, ay = y.Linear.ASize;
  run.Cs = (ay * x.Cs + y.Cs * ax * ax) * BoundUp;
  run.Ds = (ay * x.Ds + 2.0 * y.Cs * ax * bx + y.Ds * ax) * BoundUp;
  run.Es = (ay * x.Es + y.Cs * bx * bx + y.Ds * bx + y.Es) * BoundUp;
  // y's steps see x's output as their input: A_k of y times x's, and so on.
  const double sq = y.Sa / 2.0;  // |A_k| / |Z_k| <= |A_k| / (2 T_k)
  run.Sa = Larger(x.Sa, y.Sa * ax * BoundUp);
  run.Sb = Larger(x.Sb, (y.Sa * bx + y.Sb) * BoundUp);
  run.Cq = Larger(x.Cq, (sq * x.Cs + y.Cq * ax * ax) * BoundUp);
  run.Dq = Larger(x.Dq, (sq * x.Ds + 2.0 * y.Cq * ax * bx + y.Dq * ax) * BoundUp);
  run.Eq = Larger(x.Eq, (sq * x.Es + y.Cq * bx * bx + y.Dq * bx + y.Eq) * BoundUp);
  return run;
}

// The largest |delta| = R with Cq R^2 + Dq R d + Eq d^2 <= eps and Sa R +
// Sb d <= rho for |dc| <= d, from below; 0 where there is none, or where a
// size leaves the doubles' safe range.
double QuadraticRadius(const QuadraticBuilding& run, double d) {
  const double left = QuadraticEpsilon - run.Eq * d * d * BoundUp;
  const double linear = run.Dq * d * BoundUp;
  // The positive root of Cq R^2 + linear R - left, in the form that does
  // not cancel.
  const double quadratic = 2.0 * left / (linear + sqrt(linear * linear + 4.0 * run.Cq * left));
  const double escape = (LinearRoom - run.Sb * d * BoundUp) / run.Sa;
  if (!(left > 0.0) || !(quadratic > 0.0) || !(escape > 0.0)) return 0.0;
  if (!(run.Linear.ASize < LargestPart && run.Linear.BSize < LargestPart && run.Cs < LargestPart &&
        run.Ds < LargestPart && run.Es < LargestPart))
    return 0.0;
  return (quadratic < escape ? quadratic : escape) * Down * Down;
}

DoubleDoubleQuadraticRun QuadraticKept(const QuadraticBuilding& run, double d) {
  return DoubleDoubleQuadraticRun{run.Cr, run.Ci, run.Dr, run.Di, run.Er,
                                  run.Ei, run.Cs, run.Ds, run.Es, QuadraticRadius(run, d)};
}

// Levels up to this are built in tiles of 2^TileTop single steps, in
// scratch that stays in the cache; the tiles' runs of TileTop then build
// the levels above.
constexpr int TileTop = 12;

// The second-order levels from shortest up, beside the linear ones.
void BuildQuadratic(const DoubleDoubleOrbit& orbit, double largestDc, size_t steps, int shortest,
                    DoubleDoubleRuns& runs) {
  const int top = static_cast<int>(runs.Levels.size()) - 1;
  runs.Quadratic.assign(top + 1, {});
  for (int k = shortest; k <= top; ++k) runs.Quadratic[k].resize(steps >> k);
  runs.QuadraticShortest = shortest;
  const size_t tileSteps = size_t{1} << TileTop;
  std::vector<QuadraticBuilding> scratch(tileSteps), tops;
  for (size_t first = 0; first < steps; first += tileSteps) {
    const size_t count = steps - first < tileSteps ? steps - first : tileSteps;
    for (size_t t = 0; t < count; ++t) scratch[t] = QuadraticStep(orbit, first + t + 1);
    // After level k, scratch[i << k] is the tile's run i of level k.
    for (int k = 1; k <= TileTop && (count >> k) > 0; ++k) {
      const size_t half = size_t{1} << (k - 1);
      for (size_t i = 0; i < (count >> k); ++i) {
        QuadraticBuilding& run = scratch[i << k];
        run = QuadraticMerge(run, scratch[(i << k) + half], largestDc);
        if (k >= shortest) runs.Quadratic[k][(first >> k) + i] = QuadraticKept(run, largestDc);
      }
    }
    if (count == tileSteps) tops.push_back(scratch[0]);
  }
  // Level k from run 2j and 2j + 1 of level k - 1, in place.
  for (int k = TileTop + 1; k <= top; ++k) {
    const size_t size = steps >> k;
    for (size_t j = 0; j < size; ++j) {
      tops[j] = QuadraticMerge(tops[2 * j], tops[2 * j + 1], largestDc);
      if (k >= shortest) runs.Quadratic[k][j] = QuadraticKept(tops[j], largestDc);
    }
  }
}

}  // namespace

DoubleDoubleRuns BuildDoubleDoubleRuns(const DoubleDoubleOrbit& orbit, double largestDc,
                                       size_t budgetBytes) {
  DoubleDoubleRuns runs;
  runs.LargestDc = largestDc;
  // Single steps from m = 1 to Last - 1, each landing by Last.
  const size_t steps = orbit.Last > 1 ? orbit.Last - 1 : 0;
  std::vector<DoubleDoubleRun> level(steps);
  for (size_t t = 0; t < steps; ++t) level[t] = SingleStep(orbit, t + 1);
  runs.Levels.emplace_back();
  for (int k = 1; (steps >> k) > 0; ++k) {
    const size_t size = steps >> k;
    std::vector<DoubleDoubleRun> next(size);
    for (size_t j = 0; j < size; ++j) next[j] = Merge(level[2 * j], level[2 * j + 1], largestDc);
    level = std::move(next);
    runs.Levels.emplace_back();
    if (k >= DoubleDoubleShortestRun) runs.Levels.back() = level;
  }
  // The second-order levels from the shortest the budget holds.
  const size_t budget = budgetBytes != 0 ? budgetBytes : DoubleDoubleQuadraticBudgetBytes;
  const int top = static_cast<int>(runs.Levels.size()) - 1;
  for (int shortest = DoubleDoubleShortestRun; shortest <= top; ++shortest) {
    size_t bytes = 0;
    for (int k = shortest; k <= top; ++k) bytes += (steps >> k) * sizeof(DoubleDoubleQuadraticRun);
    if (bytes <= budget) {
      BuildQuadratic(orbit, largestDc, steps, shortest, runs);
      break;
    }
  }
  return runs;
}
