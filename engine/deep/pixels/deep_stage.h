// Compiled into deep_pixel.cpp alone (internal linkage): one stage of a
// pixel in doubles or FloatExp numbers, step by step and skip by skip: the
// perturbation step, the table's, second-order and landing runs, the tests
// after a step (escape, cap, rebase, a state come back), and the growth of
// the error bound where it is carried.
#pragma once

#include <math.h>
#include <stdint.h>

#include "engine/deep/numbers/double_complex.h"
#include "engine/deep/numbers/exact_log.h"
#include "engine/deep/pixels/deep_cycle.h"
#include "engine/deep/pixels/deep_doubt.h"
#include "engine/deep/pixels/deep_pixel.h"

namespace {

// Below this |delta|^2 a double delta's square would leave the double range;
// a pixel of a FloatExp view runs in FloatExp numbers there.
constexpr int64_t FloatExpBelowExponent = -800;

inline double Constant(double x, double*) { return x; }
inline FloatExp Constant(double x, FloatExp*) { return ToFloatExp(x); }
inline double FromFloatExp(FloatExp x, double*) { return ToDouble(x); }
inline FloatExp FromFloatExp(FloatExp x, FloatExp*) { return x; }
inline double AsDouble(double x) { return x; }
inline double AsDouble(FloatExp x) { return ToDouble(x); }

inline const double* OrbitRe(const ReferenceOrbit& o, double*) { return o.Re.data(); }
inline const double* OrbitIm(const ReferenceOrbit& o, double*) { return o.Im.data(); }
inline const FloatExp* OrbitRe(const ReferenceOrbit& o, FloatExp*) { return o.FloatExpRe.data(); }
inline const FloatExp* OrbitIm(const ReferenceOrbit& o, FloatExp*) { return o.FloatExpIm.data(); }

inline const BlaTable<double>* Table(const DeepPixelSetup& s, double*) { return s.NarrowTable; }
inline const BlaTable<FloatExp>* Table(const DeepPixelSetup& s, FloatExp*) {
  return s.FloatExpTable;
}
inline const LandingRuns<double>* Landings(const DeepPixelSetup& s, double*) { return s.Landing; }
inline const LandingRuns<FloatExp>* Landings(const DeepPixelSetup& s, FloatExp*) {
  return s.FloatExpLanding;
}

// A pixel in doubles this many plain steps from its last skip or fewer
// takes table runs as short as 2^BlaShortestRun, where the lanes would
// take none shorter than 2^BlaShortestSkip: the lanes leave it to the
// one-pixel loop until it is this far, at a cost per step about a skip's.
// Beside deep minibrots half the steps there could have been runs of 8.
constexpr uint32_t ShortRunSteps = 4;

struct PixelState {
  uint64_t N;  // the pixel's iteration
  uint32_t M;  // the reference's iteration
  uint64_t Skipped;
  uint32_t Plain = ShortRunSteps;  // plain steps since the last skip, at most ShortRunSteps
  // Its watch in the doubles stage, where the pixel is kept: a lane's job
  // is read and written in place.
  DeepCycleWatch* Watch;
  // An escape test was in doubt on the way (where the pixel went on).
  bool Doubted = false;
};

enum class StepEnd { Going, Escaped, Capped, Switch, Doubt };

// What every step of one stage reads.
template <typename T>
struct StageContext {
  const T* Zr;
  const T* Zi;
  // The table's levels' entries, and its chains, at hand.
  static constexpr int MostLevels = 40;  // more than any orbit fills
  const BlaEntry<T>* Entries[MostLevels];
  int Shift[MostLevels];
  // The doubles table's short runs, which the FloatExp table does not keep:
  // the rescaled stage takes them as FloatExp numbers.
  const BlaEntry<double>* ShortEntries[BlaShortestSkip];
  // The doubles stage's second-order runs, level by level (none in
  // FloatExp numbers), and how many each level holds.
  const QuadraticRun* Quadratic[MostLevels];
  uint32_t QuadraticSize[MostLevels];
  int QuadraticShift[MostLevels];
  int QuadraticTop;  // below QuadraticShortestRun: none
  int QuadraticDenseTop;
  const double* QuadraticChains;  // the dense levels' radii, a chain for each start
  int QuadraticChainLevels;
  // The doubles stage's third-order runs, a start's levels side by side
  // (none in FloatExp numbers); CubicStarts 0: none.
  const CubicRun* Cubic;
  const double* CubicRadius2;
  uint32_t CubicStarts;
  // The landing runs: the doubles stage's, or the rescaled stage's.
  const uint32_t* LandingAt;
  uint32_t LandingAtSize;  // 0: none
  const uint32_t* LandingFirst;
  const LandingRun<T>* LandingList;
  const T* ChainRadius2;
  const uint32_t* ChainStart;
  uint32_t Chains;  // 0: no table
  int DenseLevels;
  uint32_t Last;
  uint64_t Cap;
  bool Rebase;
  bool StopAtDoubt;
  T Four, Limit;
  T Spacing;               // the pixel spacing, dz/dc's unit
  DeepCounters* Counters;  // added to, never null

  StageContext(const DeepPixelSetup& setup, DeepCounters* counters) : Counters(counters) {
    T* const tag = nullptr;
    Zr = OrbitRe(*setup.Orbit, tag);
    Zi = OrbitIm(*setup.Orbit, tag);
    const BlaTable<T>* table = Table(setup, tag);
    const int levels = table == nullptr ? 0 : static_cast<int>(table->Levels.size());
    for (int k = 0; k < levels; ++k) {
      Entries[k] = table->Levels[k].data();
      Shift[k] = table->LevelShift(k);
    }
    const BlaTable<double>* narrow = setup.NarrowTable;
    for (int k = 0; k < BlaShortestSkip; ++k) {
      const bool kept = narrow != nullptr && k < static_cast<int>(narrow->Levels.size());
      ShortEntries[k] = kept ? narrow->Levels[k].data() : nullptr;
    }
    const QuadraticRuns* quadratic = sizeof(T) == sizeof(double) ? setup.Quadratic : nullptr;
    QuadraticTop = quadratic == nullptr ? 0 : quadratic->Top();
    QuadraticDenseTop = quadratic == nullptr ? 0 : quadratic->DenseTop;
    QuadraticChains = quadratic == nullptr ? nullptr : quadratic->DenseRadius2.data();
    QuadraticChainLevels = quadratic == nullptr ? 0 : quadratic->DenseLevels();
    const CubicRuns* cubic = sizeof(T) == sizeof(double) ? setup.Cubic : nullptr;
    Cubic = cubic == nullptr ? nullptr : cubic->Runs.data();
    CubicRadius2 = cubic == nullptr ? nullptr : cubic->Radius2.data();
    CubicStarts = cubic == nullptr ? 0 : static_cast<uint32_t>(cubic->Starts);
    for (int k = QuadraticShortestRun; k <= QuadraticTop; ++k) {
      Quadratic[k] = quadratic->Level(k);
      QuadraticSize[k] = static_cast<uint32_t>(quadratic->LevelSize(k));
      QuadraticShift[k] = quadratic->Shift(k);
    }
    const LandingRuns<T>* landing = Landings(setup, tag);
    LandingAtSize = landing == nullptr ? 0 : static_cast<uint32_t>(landing->At.size());
    LandingAt = LandingAtSize == 0 ? nullptr : landing->At.data();
    LandingFirst = LandingAtSize == 0 ? nullptr : landing->First.data();
    LandingList = LandingAtSize == 0 ? nullptr : landing->Runs.data();
    Chains = table == nullptr || table->ChainStart.empty()
                 ? 0
                 : static_cast<uint32_t>(table->ChainStart.size() - 1);
    ChainRadius2 = Chains == 0 ? nullptr : table->ChainRadius2.data();
    ChainStart = Chains == 0 ? nullptr : table->ChainStart.data();
    DenseLevels = table == nullptr ? 0 : table->DenseLevels;
    Last = setup.Orbit->Last;
    Cap = setup.Cap;
    Rebase = setup.Rebase;
    StopAtDoubt = setup.StopAtDoubt;
    Four = Constant(4.0, tag);
    Limit = Constant(PowerOfTwo(FloatExpBelowExponent), tag);
    Spacing = FromFloatExp(setup.Spacing, tag);
  }
};

// A pixel's delta and where it is; norm is |delta|^2. J is dz/dc in pixel
// spacings, for the distance estimate: carried only where asked. Err bounds
// the error rounding has put into delta (deep_doubt.h).
template <typename T>
struct Delta {
  T Xr, Xi, Norm;
  T Jr, Ji;
  T Err;
};

// A part's magnitude in the bound's sums: fabs for doubles, one AND (the
// lanes' Abs), where Magnitude's select keeps -0.
inline double BoundPart(double x) { return fabs(x); }
inline FloatExp BoundPart(FloatExp x) { return Magnitude(x); }

// The error bound after a run of length iterations, delta' = A delta + B
// dc, from delta = (xr, xi): what the run leaves out is taken for the true
// delta, within err of it.
template <typename T>
inline T RunError(T err, T ar, T ai, T br, T bi, uint64_t length, T xr, T xi, T dcr, T dci) {
  T* const tag = nullptr;
  const T e = Constant(static_cast<double>(length), tag) *
              ((BoundPart(ar) + BoundPart(ai)) * (BoundPart(xr) + BoundPart(xi) + err) +
               (BoundPart(br) + BoundPart(bi)) * (BoundPart(dcr) + BoundPart(dci)));
  return SquareRoot(ar * ar + ai * ai) * err + e * Constant(DoubtUnit, tag);
}

// The error bound after a plain step from delta = (xr, xi) at z = Z_m +
// delta, |z|^2 = full, with tr, ti = 2 Z_m + delta: the lanes' kernels form
// it in the same operations.
template <typename T>
inline T StepError(T err, T full, T tr, T ti, T xr, T xi, T dcr, T dci) {
  T* const tag = nullptr;
  const T e = (BoundPart(tr) + BoundPart(ti)) * (BoundPart(xr) + BoundPart(xi)) +
              (BoundPart(dcr) + BoundPart(dci));
  return (Twice(SquareRoot(full)) + err) * err + e * Constant(DoubtUnit, tag);
}

// The error bound after a rebase delta <- Z_m + delta: the sum's rounding
// and Z_m's.
template <typename T>
inline T RebaseError(T err, T zr, T zi, T xr, T xi) {
  T* const tag = nullptr;
  return err + (BoundPart(zr) + BoundPart(zi) + (BoundPart(xr) + BoundPart(xi))) *
                   Constant(DoubtUnit, tag);
}

// Whether the true delta, within E of delta, is inside a run's squared
// radius too, so that the run's bound holds for it; else the pixel is in
// doubt. Its norm is |delta|^2.
template <typename T>
inline bool WithinRun(const Delta<T>& x, T radius2) {
  // First without a square root; inside by it, inside by the test below.
  if constexpr (sizeof(T) == sizeof(double)) {
    if (SurelyWithin(x.Norm, x.Err, radius2)) return true;
  }
  const T reach = SquareRoot(x.Norm) + x.Err;
  return NonNegativeLess(reach * reach, radius2);
}

// The level of the table's run that a pixel at m with |delta|^2 = norm
// takes, of shortest or more, or 0 for a plain step.
template <typename T>
inline __attribute__((always_inline)) int SkipLevel(const StageContext<T>& c, T norm, uint32_t m,
                                                    uint64_t n, int shortest) {
  if (m < 1 || m - 1 >= c.Chains) return 0;
  // The longest run from start = m - 1 whose chain radius exceeds
  // |delta|^2 and that ends by the cap, if it is long enough to take.
  const uint32_t start = m - 1;
  const uint64_t left = c.Cap - n;
  const uint32_t from = c.ChainStart[start];
  const int runs = static_cast<int>(c.ChainStart[start + 1] - from);
  const int fits = left == 0 ? 0 : 63 - __builtin_clzll(left);  // 2^fits <= left
  const int reach = fits < runs ? fits : runs;
  const T* chain = c.ChainRadius2 + from;
  if (reach < shortest || !NonNegativeLess(norm, chain[shortest - 1])) return 0;
  int level = shortest;
  while (level < reach && NonNegativeLess(norm, chain[level])) ++level;
  // Runs of level k > dense start only where start is a multiple of
  // 2^(k - dense), so the longest run from start = 2^a odd is of level
  // a + dense, and it ends at 2^a (odd + 2^dense): as unaligned as
  // before. Where every run from here is valid, a longer one may be
  // too: climb, with a run of 2^a (or plain steps while a is below the
  // shortest run taken), to a start that longer runs begin from.
  if (level == runs && fits >= runs && start != 0) {
    const int a = __builtin_ctz(start);
    if (a + c.DenseLevels == runs) level = a >= shortest ? a : 0;
  }
  return level;
}

// The longest second-order run from start = m - 1 that |delta|^2 = norm
// allows, of shortest or more, or 0. A longer run from the same m is valid
// only where the shorter one is. Out of line, as the skip is: the linear
// table's loop stays as tight as without them.
__attribute__((noinline)) int QuadraticSearch(const StageContext<double>& c, double norm,
                                              uint32_t start, uint64_t n, int shortest) {
  const uint64_t left = c.Cap - n;
  if (left >> shortest == 0) return 0;
  const int fits = 63 - __builtin_clzll(left);
  int most = start == 0 ? c.QuadraticTop : __builtin_ctz(start) + c.QuadraticDenseTop;
  if (most > c.QuadraticTop) most = c.QuadraticTop;
  if (most > fits) most = fits;
  int level = 0;
  // The dense levels from start's chain, then the sparse ones.
  const double* chain = c.QuadraticChains + size_t{start} * c.QuadraticChainLevels;
  const int dense = most < c.QuadraticDenseTop ? most : c.QuadraticDenseTop;
  int k = shortest;
  for (; k <= dense && norm < chain[k - QuadraticShortestRun]; ++k) level = k;
  if (k > dense) {
    for (; k <= most; ++k) {
      const uint32_t j = start >> c.QuadraticShift[k];
      if (j >= c.QuadraticSize[k] || !(norm < c.Quadratic[k][j].Radius2)) break;
      level = k;
    }
  }
  ++c.Counters->QuadraticSearches;
  if (level == 0) ++c.Counters->QuadraticMisses;
  return level;
}

// The same, where runs of shortest or more start at m at all: above the
// dense levels only where 2^(shortest - dense) divides m - 1.
inline __attribute__((always_inline)) int QuadraticLevel(const StageContext<double>& c, double norm,
                                                         uint32_t m, uint64_t n, int shortest) {
  if (c.QuadraticTop < shortest || m < 1) return 0;
  const uint32_t start = m - 1;
  if ((start & ((uint32_t{1} << c.QuadraticShift[shortest]) - 1)) != 0) return 0;
  return QuadraticSearch(c, norm, start, n, shortest);
}

// The longest landing run from landing i that |delta|^2 = norm allows and
// that ends by the cap, or null. Out of line: only a plain step leads to a
// landing.
template <typename T>
__attribute__((noinline)) const LandingRun<T>* LongestLandingRun(const StageContext<T>& c, T norm,
                                                                 uint32_t i, uint64_t left) {
  for (uint32_t k = c.LandingFirst[i + 1]; k-- > c.LandingFirst[i];) {
    const LandingRun<T>& run = c.LandingList[k];
    if (NonNegativeLess(norm, run.Radius2) && run.Length <= left) return &run;
  }
  return nullptr;
}

// The landing run a pixel at m takes, where m is a landing, or null.
template <typename T>
inline __attribute__((always_inline)) const LandingRun<T>* LandingRunAt(const StageContext<T>& c,
                                                                        T norm, uint32_t m,
                                                                        uint64_t n) {
  if (m >= c.LandingAtSize || c.LandingAt[m] == 0) return nullptr;
  return LongestLandingRun(c, norm, c.LandingAt[m] - 1, c.Cap - n);
}

// delta and J after the landing run e, as after a table run.
template <typename T, bool Dz, bool Bound>
inline void LandingSkip(const LandingRun<T>& e, T dcr, T dci, T spacing, Delta<T>& x) {
  if (Bound) x.Err = RunError(x.Err, e.Ar, e.Ai, e.Br, e.Bi, e.Length, x.Xr, x.Xi, dcr, dci);
  if (Dz) {
    const T jr = e.Ar * x.Jr - e.Ai * x.Ji + e.Br * spacing;
    const T ji = e.Ar * x.Ji + e.Ai * x.Jr + e.Bi * spacing;
    x.Jr = jr;
    x.Ji = ji;
  }
  const T nr = e.Ar * x.Xr - e.Ai * x.Xi + (e.Br * dcr - e.Bi * dci);
  const T ni = e.Ar * x.Xi + e.Ai * x.Xr + (e.Br * dci + e.Bi * dcr);
  x.Xr = nr;
  x.Xi = ni;
}

// delta and J after the second-order run q.
template <bool Dz, bool Bound>
__attribute__((noinline)) void QuadraticSkip(const QuadraticRun& q, double dcr, double dci,
                                             double spacing, uint64_t length, Delta<double>& x) {
  const double xr = x.Xr, xi = x.Xi;
  const double sr = xr * xr - xi * xi, si = Twice(xr * xi);         // delta^2
  const double pr = xr * dcr - xi * dci, pi = xr * dci + xi * dcr;  // delta dc
  const double er = dcr * dcr - dci * dci, ei = Twice(dcr * dci);   // dc^2
  if (Bound) {
    // The error grows by |A + 2 C delta + D dc|; the run's own is of its
    // terms' magnitudes.
    const double ur = q.Ar + Twice(q.Cr * xr - q.Ci * xi) + (q.Dr * dcr - q.Di * dci);
    const double ui = q.Ai + Twice(q.Cr * xi + q.Ci * xr) + (q.Dr * dci + q.Di * dcr);
    // The run's own terms for the true delta, within E of delta; its square
    // adds |C| E^2.
    const double x1 = BoundPart(xr) + BoundPart(xi) + x.Err;
    const double c1 = BoundPart(dcr) + BoundPart(dci);
    const double e = static_cast<double>(length) * ((BoundPart(q.Ar) + BoundPart(q.Ai)) * x1 +
                                                    (BoundPart(q.Br) + BoundPart(q.Bi)) * c1 +
                                                    (BoundPart(q.Cr) + BoundPart(q.Ci)) * x1 * x1 +
                                                    (BoundPart(q.Dr) + BoundPart(q.Di)) * x1 * c1 +
                                                    (BoundPart(q.Er) + BoundPart(q.Ei)) * c1 * c1);
    x.Err = (SquareRoot(ur * ur + ui * ui) + (BoundPart(q.Cr) + BoundPart(q.Ci)) * x.Err) * x.Err +
            e * DoubtUnit;
  }
  if (Dz) {
    // dz/dc through the run: (A + 2 C delta + D dc) J + (B + D delta + 2 E dc) spacing.
    const double ur = q.Ar + Twice(q.Cr * xr - q.Ci * xi) + (q.Dr * dcr - q.Di * dci);
    const double ui = q.Ai + Twice(q.Cr * xi + q.Ci * xr) + (q.Dr * dci + q.Di * dcr);
    const double vr = q.Br + (q.Dr * xr - q.Di * xi) + Twice(q.Er * dcr - q.Ei * dci);
    const double vi = q.Bi + (q.Dr * xi + q.Di * xr) + Twice(q.Er * dci + q.Ei * dcr);
    const double jr = ur * x.Jr - ui * x.Ji + vr * spacing;
    const double ji = ur * x.Ji + ui * x.Jr + vi * spacing;
    x.Jr = jr;
    x.Ji = ji;
  }
  // Summed from the terms in dc alone up to A delta.
  const double dcPartR = (q.Br * dcr - q.Bi * dci) + (q.Er * er - q.Ei * ei);
  const double dcPartI = (q.Br * dci + q.Bi * dcr) + (q.Er * ei + q.Ei * er);
  const double nr =
      (q.Ar * xr - q.Ai * xi) + ((q.Cr * sr - q.Ci * si) + ((q.Dr * pr - q.Di * pi) + dcPartR));
  const double ni =
      (q.Ar * xi + q.Ai * xr) + ((q.Cr * si + q.Ci * sr) + ((q.Dr * pi + q.Di * pr) + dcPartI));
  x.Xr = nr;
  x.Xi = ni;
}

// The third-order run from m, where |delta|^2 = norm is within its radii
// and it ends by the cap, or null.
inline __attribute__((always_inline)) const CubicRun* CubicRunAt(const StageContext<double>& c,
                                                                 double norm, uint32_t m,
                                                                 uint64_t n) {
  if (m < 1 || m - 1 >= c.CubicStarts || !(norm < c.CubicRadius2[m - 1])) return nullptr;
  const CubicRun& run = c.Cubic[m - 1];
  if (norm < run.Low2 || c.Cap - n < (uint64_t{1} << CubicLevel)) return nullptr;
  return &run;
}

// Whether the true delta, within E of delta, is within the third-order
// run's radii too: else the pixel is in doubt.
inline bool WithinCubicRun(const Delta<double>& x, const CubicRun& run) {
  const double size = SquareRoot(x.Norm);
  const double reach = size + x.Err, least = size - x.Err;
  return reach * reach < run.Radius2 &&
         (run.Low2 == 0.0 || (least > 0.0 && !(least * least < run.Low2)));
}

// delta and J after the third-order run q of length iterations, the map
// in Horner's form in delta and in dc,
//   (B + (E + I dc) dc) dc + ((A + (D + H dc) dc) + ((C + G dc) + F delta) delta) delta,
// so that no power of dc or delta is formed alone: beside a deep view's
// dc their squares and cubes would leave the normal doubles, where each
// operation costs a hundred.
template <bool Dz, bool Bound>
__attribute__((noinline)) void CubicSkip(const CubicRun& q, double dcr, double dci, double spacing,
                                         uint64_t length, Delta<double>& x) {
  const double* k = q.K;
  const DoubleComplex a{k[0], k[1]}, b{k[2], k[3]}, c{k[4], k[5]}, d{k[6], k[7]}, e{k[8], k[9]};
  const DoubleComplex f{k[10], k[11]}, g{k[12], k[13]}, h{k[14], k[15]}, i{k[16], k[17]};
  const DoubleComplex dc{dcr, dci}, delta{x.Xr, x.Xi};
  const DoubleComplex dcPart = (b + (e + i * dc) * dc) * dc;
  const DoubleComplex first = a + (d + h * dc) * dc;  // delta's coefficient
  const DoubleComplex second = c + g * dc;            // delta^2's
  if (Bound) {
    // The error grows by the map's derivative in delta, first + (2 second
    // + 3 F delta) delta, and by (|second| + 3 |F| |delta|) E + |F| E^2
    // more; the run's own is of its terms' magnitudes, for the true delta
    // within E of delta.
    const DoubleComplex u = first + (Times(2.0, second) + Times(3.0, f * delta)) * delta;
    double m[9];
    for (int t = 0; t < 9; ++t) m[t] = Magnitude(k[2 * t]) + Magnitude(k[2 * t + 1]);
    const double size = Magnitude(x.Xr) + Magnitude(x.Xi);
    const double x1 = size + x.Err;
    const double c1 = Magnitude(dcr) + Magnitude(dci);
    const double terms =
        ((m[1] + (m[4] + m[8] * c1) * c1) * c1) +
        ((m[0] + (m[3] + m[7] * c1) * c1) + ((m[2] + m[6] * c1) + m[5] * x1) * x1) * x1;
    const double grow = (m[2] + m[6] * c1) + 3.0 * m[5] * size;
    x.Err = (SquareRoot(u.Re * u.Re + u.Im * u.Im) + (grow + m[5] * x.Err) * x.Err) * x.Err +
            static_cast<double>(length) * terms * DoubtUnit;
  }
  if (Dz) {
    // dz/dc through the run: the map's derivative in delta times J, and
    // in dc, B + (2 E + 3 I dc) dc + ((D + 2 H dc) + G delta) delta, times
    // the spacing.
    const DoubleComplex u = first + (Times(2.0, second) + Times(3.0, f * delta)) * delta;
    const DoubleComplex v = (b + (Times(2.0, e) + Times(3.0, i * dc)) * dc) +
                            ((d + Times(2.0, h * dc)) + g * delta) * delta;
    const double jr = u.Re * x.Jr - u.Im * x.Ji + v.Re * spacing;
    const double ji = u.Re * x.Ji + u.Im * x.Jr + v.Im * spacing;
    x.Jr = jr;
    x.Ji = ji;
  }
  const DoubleComplex next = dcPart + (first + (second + f * delta) * delta) * delta;
  x.Xr = next.Re;
  x.Xi = next.Im;
}

inline const CubicRun* CubicRunAt(const StageContext<FloatExp>&, FloatExp, uint32_t, uint64_t) {
  return nullptr;
}
template <bool Dz, bool Bound>
inline void CubicSkip(const CubicRun&, FloatExp, FloatExp, FloatExp, uint64_t, Delta<FloatExp>&) {}
inline bool WithinCubicRun(const Delta<FloatExp>&, const CubicRun&) { return false; }

inline int QuadraticLevel(const StageContext<FloatExp>&, FloatExp, uint32_t, uint64_t, int) {
  return 0;
}
template <bool Dz, bool Bound>
inline void QuadraticSkip(const QuadraticRun&, FloatExp, FloatExp, FloatExp, uint64_t,
                          Delta<FloatExp>&) {}

// The escape, cap and rebase tests after a step to m; with Leave, whether
// the delta crossed the threshold (upward for FloatExp, downward for
// doubles of a FloatExp view).
template <typename T, bool Leave, bool Bound>
inline __attribute__((always_inline)) StepEnd AfterStep(const StageContext<T>& c, Delta<T>& x,
                                                        PixelState& state) {
  constexpr bool InFloatExp = sizeof(T) != sizeof(double);
  const uint32_t m = state.M;
  const T fr = c.Zr[m] + x.Xr;
  const T fi = c.Zi[m] + x.Xi;
  const T fullNorm = fr * fr + fi * fi;
  if (Bound && DoubtNear(AsDouble(fullNorm), AsDouble(x.Err)) &&
      Doubtful(AsDouble(fullNorm), AsDouble(x.Err))) {
    if (c.StopAtDoubt) return StepEnd::Doubt;
    // Noted, and the bound started again, so that it asks no more at
    // every step.
    state.Doubted = true;
    x.Err = Constant(0.0, static_cast<T*>(nullptr));
  }
  if (NonNegativeLess(c.Four, fullNorm)) return StepEnd::Escaped;
  if (state.N >= c.Cap) return StepEnd::Capped;
  x.Norm = x.Xr * x.Xr + x.Xi * x.Xi;
  if (m == c.Last || (c.Rebase && NonNegativeLess(fullNorm, x.Norm))) {
    if (Bound) x.Err = RebaseError(x.Err, c.Zr[m], c.Zi[m], x.Xr, x.Xi);
    x.Xr = fr;
    x.Xi = fi;
    x.Norm = fullNorm;
    state.M = 0;
    if constexpr (!InFloatExp) {
      if (SeenBefore(*state.Watch, state.N, fr, fi, state.Plain)) {
        if (Bound && CycleDoubtful(AsDouble(x.Err))) {
          if (c.StopAtDoubt) return StepEnd::Doubt;
          state.Doubted = true;
        }
        return StepEnd::Capped;
      }
    }
  }
  if (Leave && (InFloatExp ? !NonNegativeLess(x.Norm, c.Limit) : NonNegativeLess(x.Norm, c.Limit)))
    return StepEnd::Switch;
  return StepEnd::Going;
}

// One table skip or one perturbation step, then the tests; with Dz, J
// through the same: J <- A J + B h over a skip (the run's linear map
// differentiated), J <- 2 z J + h over a step, z = Z_m + delta before it.
template <typename T, bool Leave, bool Dz, bool Bound>
inline __attribute__((always_inline)) StepEnd Advance(const StageContext<T>& c, T dcr, T dci,
                                                      Delta<T>& x, PixelState& state) {
  constexpr bool InDoubles = sizeof(T) == sizeof(double);
  uint32_t m = state.M;
  // Only a plain step (or a rebase and one) leads to a landing. The
  // FloatExp stage counts no plain steps: its landings are the rescaled
  // stage's.
  const LandingRun<T>* landing =
      InDoubles && state.Plain > 0 ? LandingRunAt(c, x.Norm, m, state.N) : nullptr;
  const int shortest = InDoubles && state.Plain < ShortRunSteps ? BlaShortestRun : BlaShortestSkip;
  const int level = landing != nullptr ? 0 : SkipLevel(c, x.Norm, m, state.N, shortest);
  // With the bound, a skip whose run may not hold for the true delta is a
  // doubt.
  if (Bound && (landing != nullptr || level > 0)) {
    const T radius2 =
        landing != nullptr ? landing->Radius2 : c.Entries[level][(m - 1) >> c.Shift[level]].Radius2;
    if (!WithinRun(x, radius2)) {
      if (c.StopAtDoubt) return StepEnd::Doubt;
      state.Doubted = true;
      x.Err = Constant(0.0, static_cast<T*>(nullptr));
    }
  }
  if (__builtin_expect(landing != nullptr, 0)) {
    state.Plain = 0;
    LandingSkip<T, Dz, Bound>(*landing, dcr, dci, c.Spacing, x);
    m += landing->Length;
    state.N += landing->Length;
    state.Skipped += landing->Length;
    ++c.Counters->LandingSkips;
    c.Counters->LandingSkipped += landing->Length;
  } else if (level > 0) {
    if (InDoubles) state.Plain = 0;
    const BlaEntry<T>& e = c.Entries[level][(m - 1) >> c.Shift[level]];
    if (Dz) {
      const T jr = e.Ar * x.Jr - e.Ai * x.Ji + e.Br * c.Spacing;
      const T ji = e.Ar * x.Ji + e.Ai * x.Jr + e.Bi * c.Spacing;
      x.Jr = jr;
      x.Ji = ji;
    }
    const uint64_t length = uint64_t{1} << level;
    if (Bound) x.Err = RunError(x.Err, e.Ar, e.Ai, e.Br, e.Bi, length, x.Xr, x.Xi, dcr, dci);
    const T nr = e.Ar * x.Xr - e.Ai * x.Xi + (e.Br * dcr - e.Bi * dci);
    const T ni = e.Ar * x.Xi + e.Ai * x.Xr + (e.Br * dci + e.Bi * dcr);
    x.Xr = nr;
    x.Xi = ni;
    m += static_cast<uint32_t>(length);
    state.N += length;
    state.Skipped += length;
    ++c.Counters->LinearSkips;
    c.Counters->LinearSkipped += length;
  } else if (const int quadratic = __builtin_expect(
                 InDoubles ? QuadraticLevel(c, x.Norm, m, state.N,
                                            state.Plain < ShortRunSteps ? QuadraticShortestRun
                                                                        : QuadraticLaneRun)
                           : 0,
                 0)) {
    // Where the linear runs end, a second-order one.
    state.Plain = 0;
    const uint32_t j = (m - 1) >> c.QuadraticShift[quadratic];
    if (Bound &&
        !WithinRun(x, Constant(c.Quadratic[quadratic][j].Radius2, static_cast<T*>(nullptr)))) {
      if (c.StopAtDoubt) return StepEnd::Doubt;
      state.Doubted = true;
      x.Err = Constant(0.0, static_cast<T*>(nullptr));
    }
    const uint64_t length = uint64_t{1} << quadratic;
    QuadraticSkip<Dz, Bound>(c.Quadratic[quadratic][j], dcr, dci, c.Spacing, length, x);
    m += static_cast<uint32_t>(length);
    state.N += length;
    state.Skipped += length;
    ++c.Counters->QuadraticSkips;
    c.Counters->QuadraticSkipped += length;
  } else if (const CubicRun* cubic = InDoubles ? CubicRunAt(c, x.Norm, m, state.N) : nullptr) {
    // Where the second-order runs end too, a third-order one. It ends
    // before an approach to 0, where no shorter run would follow: the
    // pixel goes back to its lane at once.
    if (InDoubles) state.Plain = ShortRunSteps;
    if (Bound && !WithinCubicRun(x, *cubic)) {
      if (c.StopAtDoubt) return StepEnd::Doubt;
      state.Doubted = true;
      x.Err = Constant(0.0, static_cast<T*>(nullptr));
    }
    const uint64_t length = uint64_t{1} << CubicLevel;
    CubicSkip<Dz, Bound>(*cubic, dcr, dci, c.Spacing, length, x);
    m += static_cast<uint32_t>(length);
    state.N += length;
    state.Skipped += length;
    ++c.Counters->CubicSkips;
    c.Counters->CubicSkipped += length;
  } else {
    if (Dz) {
      const T zr = c.Zr[m] + x.Xr, zi = c.Zi[m] + x.Xi;
      const T jr = Twice(zr * x.Jr - zi * x.Ji) + c.Spacing;
      const T ji = Twice(zr * x.Ji + zi * x.Jr);
      x.Jr = jr;
      x.Ji = ji;
    }
    const T tr = Twice(c.Zr[m]) + x.Xr;
    const T ti = Twice(c.Zi[m]) + x.Xi;
    if (Bound) {
      const T zr = c.Zr[m] + x.Xr, zi = c.Zi[m] + x.Xi;
      x.Err = StepError(x.Err, zr * zr + zi * zi, tr, ti, x.Xr, x.Xi, dcr, dci);
    }
    const T nr = tr * x.Xr - ti * x.Xi + dcr;
    const T ni = tr * x.Xi + ti * x.Xr + dci;
    x.Xr = nr;
    x.Xi = ni;
    ++m;
    ++state.N;
    if (InDoubles && state.Plain < ShortRunSteps) ++state.Plain;
  }
  state.M = m;
  return AfterStep<T, Leave, Bound>(c, x, state);
}

template <typename T, bool Leave, bool Dz, bool Bound>
StepEnd RunStage(const StageContext<T>& context, T dcr, T dci, Delta<T>& x, PixelState& state) {
  x.Norm = x.Xr * x.Xr + x.Xi * x.Xi;
  StepEnd end;
  do {
    end = Advance<T, Leave, Dz, Bound>(context, dcr, dci, x, state);
  } while (end == StepEnd::Going);
  return end;
}

}  // namespace
