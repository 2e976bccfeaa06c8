// The redo's table: runs of the reference orbit in double-double numbers
// over 2^k iterations from m = 1 + j 2^k, linear, delta' = A delta + B dc,
// valid while |delta| stays below the run's radius, where the square each
// step drops is at most DoubleDoubleRunEpsilon of its linear term; and
// second-order, delta' = A delta + B dc + C delta^2 + D delta dc + E dc^2,
// which drop only the third-order terms and so hold to |delta| some 2^-50
// |Z|, where the linear ones need 2^-100: through a pixel's last
// excursion, from its last return to its escape. Made, with the
// double-double orbit, only where a picture has pixels in doubt: they then
// skip most of their iterations as the picture's own pixels do, with some
// 100 bits in each.
#pragma once

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "engine/deep/orbit/double_double_orbit.h"

// The share of a step's linear term its skipped square may be: far below
// what a double-double step rounds over a whole orbit's run.
constexpr double DoubleDoubleRunEpsilon = 0x1p-100;
// Runs shorter than 2^this are not kept: a plain step costs about what a
// run does.
constexpr int DoubleDoubleShortestRun = 2;

struct DoubleDoubleRun {
  double ArHi, ArLo, AiHi, AiLo, BrHi, BrLo, BiHi, BiLo;
  double ASize;   // |A|, from above
  double BSize;   // |B| with each of its terms' magnitudes summed, from above
  double Radius;  // |delta| below which the run is valid; 0: never
};

// A second-order run's terms beyond the linear run of the same level and
// start, whose A and B it shares. C, D and E are doubles: within the radius
// their terms are some 2^-50 of the linear ones, so that 53 bits of them
// are some 100 bits of the result.
struct DoubleDoubleQuadraticRun {
  double Cr, Ci, Dr, Di, Er, Ei;
  // |C|, |D|, |E| from above, each with its terms' magnitudes summed (the
  // error bound's sizes: they bound what each step's left-out cube carries
  // to the run's end).
  double CSize, DSize, ESize;
  double Radius;  // |delta| below which the run is valid; 0: never
};

// The second-order runs may take this much memory: their shortest levels,
// the largest, are left out where it does not hold them all.
constexpr size_t DoubleDoubleQuadraticBudgetBytes = size_t{256} << 20;

struct DoubleDoubleRuns {
  // Levels[k][j]: 2^k iterations from m = 1 + j 2^k, ending by the orbit's
  // last point; empty below DoubleDoubleShortestRun.
  std::vector<std::vector<DoubleDoubleRun>> Levels;
  // Quadratic[k][j]: the second-order run of Levels[k][j]; empty below
  // QuadraticShortest.
  std::vector<std::vector<DoubleDoubleQuadraticRun>> Quadratic;
  int QuadraticShortest = 0;
  double LargestDc = 0.0;  // the runs hold for pixels with |dc| at most this
};

// |re + i im|, from above, without leaving the doubles for large or small
// parts.
inline double UpperModulus(double re, double im) {
  const double a = fabs(re), b = fabs(im);
  const double high = a > b ? a : b, low = a > b ? b : a;
  if (high == 0.0) return 0.0;
  const double r = low / high;
  return high * sqrt(1.0 + r * r) * (1.0 + 0x1p-48);
}

// The runs of orbit for pixels whose |dc| is at most largestDc, the
// second-order ones as far as their budget holds them (budgetBytes, or
// DoubleDoubleQuadraticBudgetBytes where 0).
DoubleDoubleRuns BuildDoubleDoubleRuns(const DoubleDoubleOrbit& orbit, double largestDc,
                                       size_t budgetBytes = 0);
