#include "engine/deep/pixels/deep_redo.h"

#include <math.h>

#include "engine/deep/numbers/double_double.h"

namespace {

// What each step's double-double operations round, with the reference's
// and dc's own hi + lo rounding, at most: this share of the magnitudes of
// its terms (each + and * errs by at most 2^-104 of its operands'
// magnitudes, the parts summed add a factor of two: some 2^-101).
constexpr double RedoUnit = 0x1p-100;
// What a run leaves out and rounds, for each iteration it stands for, of
// the magnitudes |A| |delta| + |B| |dc| (and a second-order run's |C|
// |delta|^2 + |D| |delta| |dc| + |E| |dc|^2, its sizes): the squares (the
// cubes) it drops (at most DoubleDoubleRunEpsilon of each step's terms,
// carried to its end), its coefficients' rounding (some 2^-103 a merge)
// and its own.
constexpr double RedoRunUnit = DoubleDoubleRunEpsilon + 0x1p-100;
// What a step or a run may lose where a product's low part leaves the
// normal doubles, absolutely.
constexpr double RedoFloor = 0x1p-1060;
// What forming z = Z_m + delta for the escape test rounds, where |z| is
// near 2.
constexpr double RedoFormingSlack = 0x1p-95;
// Past this bound the pixel is left in doubt: the bound holds for any E
// (the steps carry E^2, the runs' validity and what they leave out are
// taken for |delta| + E), but it grows some fourfold with each step near
// the escape, where every test would soon be in doubt.
constexpr double RedoRadius = 1.0;
// What a second-order run's terms in doubles may err, of the sizes of
// those terms: C, D and E each merge rounds some 2^-50 of their sizes, the
// terms' products and sums some 2^-50 more, delta's and dc's lo left out
// 2^-52.
constexpr double RedoQuadraticTermUnit = 0x1p-42;
// Below this |z|^2 in doubles, with E below the second, the escape test
// cannot be in doubt nor pass: |z|^2 is 0.49 or more below 4.
constexpr double RedoClearlyInside = 3.5;
constexpr double RedoClearlyInsideError = 0x1p-4;
// Above this, |z|^2 and |delta|^2 in doubles are within 2^-50 of their
// double-double values (below, a square may leave the normal doubles, by
// at most RedoNormFloor).
constexpr double RedoLeastNorm = 0x1p-900;
constexpr double RedoNormFloor = 0x1p-1000;
// Below this a part's lo would leave the normal doubles.
constexpr double LeastRedoPart = 0x1p-900;

inline double Size(DoubleDouble x) { return fabs(x.Hi); }

inline bool OutOfRange(DoubleDouble x) { return x.Hi != 0.0 && !(Size(x) > LeastRedoPart); }

// The highest level a run from m may take: runs of 2^k start where 2^k
// divides m - 1, and end by left iterations.
int RunTop(const DoubleDoubleRuns& runs, uint32_t m, uint64_t left) {
  if (m < 1 || left >> DoubleDoubleShortestRun == 0) return 0;
  const uint32_t start = m - 1;
  int top = static_cast<int>(runs.Levels.size()) - 1;
  if (start != 0 && __builtin_ctz(start) < top) top = __builtin_ctz(start);
  const int fits = 63 - __builtin_clzll(left);
  return fits < top ? fits : top;
}

// The longest linear run from m up to level top that |delta| = size
// allows, or 0: each valid only where the shorter one from the same m is.
int RunLevel(const DoubleDoubleRuns& runs, uint32_t m, int top, double size) {
  int level = 0;
  for (int k = DoubleDoubleShortestRun; k <= top; ++k) {
    const std::vector<DoubleDoubleRun>& runsOfK = runs.Levels[k];
    const size_t j = (m - 1) >> k;
    if (j >= runsOfK.size() || !(size < runsOfK[j].Radius)) break;
    level = k;
  }
  return level;
}

// The longest second-order run from m longer than level and up to top
// that |delta| = size allows, or 0.
int QuadraticLevel(const DoubleDoubleRuns& runs, uint32_t m, int level, int top, double size) {
  if (runs.Quadratic.empty()) return 0;
  int found = 0;
  const int first = level + 1 > runs.QuadraticShortest ? level + 1 : runs.QuadraticShortest;
  for (int k = first; k <= top; ++k) {
    const std::vector<DoubleDoubleQuadraticRun>& runsOfK = runs.Quadratic[k];
    const size_t j = (m - 1) >> k;
    if (j >= runsOfK.size() || !(size < runsOfK[j].Radius)) break;
    found = k;
  }
  return found;
}

}  // namespace

DeepRedo RedoInDoubleDouble(const DoubleDoubleOrbit& orbit, const DoubleDoubleRuns* runs,
                            const double dcr[2], const double dci[2], uint32_t cap, bool distances,
                            double spacing) {
  DeepRedo redo;
  const DoubleDouble cr{dcr[0], dcr[1]}, ci{dci[0], dci[1]};
  if (OutOfRange(cr) || OutOfRange(ci) || orbit.Last == 0) return redo;
  const double dcSize = Size(cr) + Size(ci);
  const double dcModulus = UpperModulus(cr.Hi, ci.Hi);
  const bool skips = runs != nullptr && dcModulus <= runs->LargestDc;
  DoubleDouble xr{0.0, 0.0}, xi{0.0, 0.0};
  double err = 0.0, jr = 0.0, ji = 0.0;
  uint32_t m = 0;
  uint64_t n = 0;
  // z = Z_m + delta, kept from the test after the last step or run.
  DoubleDouble fr = DoubleDouble{orbit.ReHi[0], orbit.ReLo[0]} + xr;
  DoubleDouble fi = DoubleDouble{orbit.ImHi[0], orbit.ImLo[0]} + xi;
  while (n < cap) {
    // |delta| and its error, from above: the true delta is within both.
    const double reach = UpperModulus(xr.Hi, xi.Hi) * (1.0 + 0x1p-48) + err;
    const int top = skips ? RunTop(*runs, m, cap - n) : 0;
    const int level = top > 0 ? RunLevel(*runs, m, top, reach) : 0;
    const int quadratic = level < top ? QuadraticLevel(*runs, m, level, top, reach) : 0;
    if (quadratic > 0) {
      const DoubleDoubleRun& e = runs->Levels[quadratic][(m - 1) >> quadratic];
      const DoubleDoubleQuadraticRun& q = runs->Quadratic[quadratic][(m - 1) >> quadratic];
      const uint32_t length = uint32_t{1} << quadratic;
      const DoubleDouble ar{e.ArHi, e.ArLo}, ai{e.AiHi, e.AiLo};
      const DoubleDouble br{e.BrHi, e.BrLo}, bi{e.BiHi, e.BiLo};
      // The second-order terms in doubles, each product taken by |delta| or
      // |dc| last, so that none of them leaves the doubles on the way.
      const double dr = xr.Hi, di = xi.Hi, er = cr.Hi, ei = ci.Hi;
      const double cdr = q.Cr * dr - q.Ci * di, cdi = q.Cr * di + q.Ci * dr;  // C delta
      const double ddr = q.Dr * dr - q.Di * di, ddi = q.Dr * di + q.Di * dr;  // D delta
      const double edr = q.Er * er - q.Ei * ei, edi = q.Er * ei + q.Ei * er;  // E dc
      const double sr = (cdr * dr - cdi * di) + ((ddr * er - ddi * ei) + (edr * er - edi * ei));
      const double si = (cdr * di + cdi * dr) + ((ddr * ei + ddi * er) + (edr * ei + edi * er));
      // The bound through the run: it grows by |A + 2 C delta + D dc| + |C|
      // E (the difference of the run's map at delta and at the true delta,
      // within E of it), and adds what the run leaves out and rounds, for
      // |delta| + E, and what its terms in doubles err.
      const double ur = e.ArHi + 2.0 * cdr + (q.Dr * er - q.Di * ei);
      const double ui = e.AiHi + 2.0 * cdi + (q.Dr * ei + q.Di * er);
      const double grow =
          UpperModulus(ur, ui) + 0x1p-50 * (e.ASize + 2.0 * q.CSize * reach + q.DSize * dcModulus);
      const double second = (q.CSize * reach) * reach + (q.DSize * reach) * dcModulus +
                            (q.ESize * dcModulus) * dcModulus;
      err = (grow * (1.0 + 0x1p-40) + q.CSize * err) * err +
            static_cast<double>(length) * RedoRunUnit *
                (e.ASize * reach + e.BSize * dcModulus + second) +
            RedoQuadraticTermUnit * second + RedoFloor;
      if (distances) {
        // dz/dc through the run: (A + 2 C delta + D dc) J + (B + D delta + 2
        // E dc) spacing.
        const double vr = e.BrHi + ddr + 2.0 * edr, vi = e.BiHi + ddi + 2.0 * edi;
        const double r = ur * jr - ui * ji + vr * spacing;
        ji = ur * ji + ui * jr + vi * spacing;
        jr = r;
      }
      const DoubleDouble nr = ar * xr - ai * xi + ((br * cr - bi * ci) + DoubleDouble{sr, 0.0});
      const DoubleDouble ni = ar * xi + ai * xr + ((br * ci + bi * cr) + DoubleDouble{si, 0.0});
      xr = nr;
      xi = ni;
      m += length;
      n += length;
      ++redo.QuadraticRuns;
    } else if (level > 0) {
      const DoubleDoubleRun& e = runs->Levels[level][(m - 1) >> level];
      const uint32_t length = uint32_t{1} << level;
      const DoubleDouble ar{e.ArHi, e.ArLo}, ai{e.AiHi, e.AiLo};
      const DoubleDouble br{e.BrHi, e.BrLo}, bi{e.BiHi, e.BiLo};
      // The bound through the run: it grows by |A| (and what the run's
      // squares do to it, far below), and adds what the run leaves out.
      err = e.ASize * (1.0 + 0x1p-40) * err +
            static_cast<double>(length) * RedoRunUnit * (e.ASize * reach + e.BSize * dcModulus) +
            RedoFloor;
      if (distances) {
        const double r = e.ArHi * jr - e.AiHi * ji + e.BrHi * spacing;
        ji = e.ArHi * ji + e.AiHi * jr + e.BiHi * spacing;
        jr = r;
      }
      const DoubleDouble nr = ar * xr - ai * xi + (br * cr - bi * ci);
      const DoubleDouble ni = ar * xi + ai * xr + (br * ci + bi * cr);
      xr = nr;
      xi = ni;
      m += length;
      n += length;
      ++redo.Runs;
    } else {
      const DoubleDouble zr{orbit.ReHi[m], orbit.ReLo[m]}, zi{orbit.ImHi[m], orbit.ImLo[m]};
      // The bound through the step: it grows by |2 z| + E, z = Z_m + delta.
      if (distances) {
        const double r = 2.0 * (fr.Hi * jr - fi.Hi * ji) + spacing;
        ji = 2.0 * (fr.Hi * ji + fi.Hi * jr);
        jr = r;
      }
      const DoubleDouble tr = Twice(zr) + xr, ti = Twice(zi) + xi;
      const double size = sqrt(fr.Hi * fr.Hi + fi.Hi * fi.Hi) * (1.0 + 0x1p-40);
      err = (2.0 * size + err) * err +
            ((Size(tr) + Size(ti)) * (Size(xr) + Size(xi)) + dcSize) * RedoUnit + RedoFloor;
      const DoubleDouble nr = tr * xr - ti * xi + cr;
      const DoubleDouble ni = tr * xi + ti * xr + ci;
      xr = nr;
      xi = ni;
      ++m;
      ++n;
      ++redo.Steps;
    }
    if (OutOfRange(xr) || OutOfRange(xi) || !(err < RedoRadius)) return redo;
    const DoubleDouble wr{orbit.ReHi[m], orbit.ReLo[m]}, wi{orbit.ImHi[m], orbit.ImLo[m]};
    const DoubleDouble ur = wr + xr, ui = wi + xi;
    // |z|^2 and |delta|^2 in doubles first: within 2^-50 of their
    // double-double values, they decide the tests below where those are
    // far from their thresholds, with the same answers.
    const double zNorm = ur.Hi * ur.Hi + ui.Hi * ui.Hi;
    const double e = err + RedoFormingSlack;
    const bool inside = zNorm < RedoClearlyInside && e < RedoClearlyInsideError;
    DoubleDouble full{0.0, 0.0};
    if (!inside) {
      full = ur * ur + ui * ui;
      // In doubt where |z| within the bound of 2 could be on either side:
      // |full - 4| within 4 E + E^2, and a little for its own rounding.
      const DoubleDouble off = full - DoubleDouble{4.0, 0.0};
      if (!(Size(off) > (4.0 * e + e * e) * (1.0 + 0x1p-40))) return redo;
      if (Greater(full, 4.0)) {
        redo.Sure = true;
        redo.Count = static_cast<uint32_t>(n);
        redo.Zr = ur.Hi;
        redo.Zi = ui.Hi;
        redo.Jr = jr;
        redo.Ji = ji;
        return redo;
      }
    }
    // The rebase, as the perturbation takes it: at the orbit's end, or
    // where the pixel's orbit is nearer 0 than its delta.
    bool rebase = m == orbit.Last;
    const double deltaNorm = xr.Hi * xr.Hi + xi.Hi * xi.Hi;
    if (!rebase &&
        !(zNorm > RedoLeastNorm && zNorm > deltaNorm * (1.0 + 0x1p-40) + RedoNormFloor)) {
      if (inside) full = ur * ur + ui * ui;
      rebase = Less(full, xr * xr + xi * xi);
    }
    if (rebase) {
      err += (Size(wr) + Size(wi) + Size(xr) + Size(xi)) * RedoUnit;
      xr = ur;
      xi = ui;
      m = 0;
      fr = DoubleDouble{orbit.ReHi[0], orbit.ReLo[0]} + xr;
      fi = DoubleDouble{orbit.ImHi[0], orbit.ImLo[0]} + xi;
    } else {
      fr = ur;
      fi = ui;
    }
  }
  redo.Sure = true;
  redo.Count = cap;
  return redo;
}
