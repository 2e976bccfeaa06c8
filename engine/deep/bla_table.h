// The bilinear-approximation table: for a run of l iterations starting at
// reference iteration m, delta_{m+l} = A delta_m + B dc while |delta_m| stays
// below the entry's radius. Level k holds runs of 2^k iterations, starting at
// m = 1 + j 2^k; each is two runs of the level below, merged.
#pragma once

#include <vector>

#include "engine/deep/float_exp.h"
#include "engine/deep/reference_orbit.h"

template <typename T>
struct BlaEntry {
  T Ar, Ai, Br, Bi;
  T Radius2;  // the squared validity radius; 0: never valid
};

template <typename T>
struct BlaTable {
  std::vector<std::vector<BlaEntry<T>>> Levels;  // Levels[k][j]: 2^k iterations from 1 + j 2^k
  // The runs from m = 1 + 2i of levels 1, 2, ... in turn, as long as they
  // exist: ChainRadius2[ChainStart[i] + k - 1] is the least squared radius
  // of levels 1 to k, so that the levels valid in a row from level 1 up are
  // those whose chain radius exceeds |delta|^2, found without a branch.
  std::vector<T> ChainRadius2;
  std::vector<uint32_t> ChainStart;  // one more than the chains
  // The doubles table only: for m = 0 to the orbit's end, the level-1
  // radius a delta at m is tested against; 0 where there is none (even m).
  std::vector<T> StepRadius2;
};

// The table for pixels whose |dc| is at most largestDc.
BlaTable<FloatExp> BuildBlaTable(const ReferenceOrbit& orbit, FloatExp largestDc);

// The same table in doubles; entries out of the double range are never valid.
BlaTable<double> NarrowBlaTable(const BlaTable<FloatExp>& table);
