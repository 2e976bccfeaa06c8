// The bilinear-approximation table: for a run of l iterations starting at
// reference iteration m, delta_{m+l} = A delta_m + B dc while |delta_m| stays
// below the entry's radius. Level k holds runs of 2^k iterations, each two
// runs of the level below merged. The lowest levels, the dense ones, start a
// run at every m >= 1, so that a pixel skips from wherever it stands rather
// than climbing through short runs to an m that a long one starts from;
// above them, level k starts a run every 2^(k - dense) iterations.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "engine/deep/numbers/float_exp.h"
#include "engine/deep/orbit/reference_orbit.h"
#include "engine/deep/tables/bla_entry.h"
#include "engine/deep/tables/cubic_runs.h"
#include "engine/deep/tables/landing_runs.h"
#include "engine/deep/tables/quadratic_runs.h"
#include "engine/deep/tables/table_storage.h"
#include "engine/render.h"

// Skips shorter than 2^BlaShortestSkip iterations are not taken: they save
// less than the plain steps they replace cost in the four-pixel lanes.
constexpr int BlaShortestSkip = 4;
// But a pixel in doubles a few plain steps from its last skip, which the
// lanes leave to the one-pixel loop, takes runs as short as 2^BlaShortestRun
// (deep_pixel.cpp): there one skip costs about what one step does.
constexpr int BlaShortestRun = 1;
// The dense levels may take this much memory, both number types and their
// chains together: every level for orbits up to some 55,000 iterations,
// one past 930,000. With the landing runs, more cost more in the first
// writes of their memory than the skips from any m save.
constexpr size_t BlaDenseBudgetBytes = size_t{128} << 20;

template <typename T>
struct BlaTable {
  // Levels[k][j]: 2^k iterations from m = 1 + (j << LevelShift(k)).
  std::vector<TableVector<BlaEntry<T>>> Levels;
  int DenseLevels = 1;  // levels 0 to this one start a run at every m
  int LevelShift(int k) const { return k > DenseLevels ? k - DenseLevels : 0; }
  // The runs from m = 1 + i of levels 1, 2, ... in turn, as long as they
  // exist: ChainRadius2[ChainStart[i] + k - 1] is the least squared radius
  // of levels 1 to k, so that the valid levels are those whose chain radius
  // exceeds |delta|^2, and the longest is found by a search from the shortest.
  TableVector<T> ChainRadius2;
  TableVector<uint32_t> ChainStart;  // one more than the chains
  // The doubles table only, for the lanes: for m = 0 to one past the
  // orbit's end, a lane row (deep_lanes.h) whose radius is the chain radius
  // of level BlaShortestSkip from m (0 where there is none), or the radius
  // of the second-order run of 2^QuadraticLaneRun from m or of the shortest
  // landing run there where that is larger; zeros past the end.
  TableVector<double> StepRows;
};

// The table in both number types; in doubles, entries out of their range are
// never valid. Of the levels below BlaShortestSkip the FloatExp table keeps
// only their radii, in the chains; the doubles table keeps their entries
// too, for the short runs.
struct BlaTables {
  BlaTable<FloatExp> FloatExps;
  BlaTable<double> Narrow;
  // The doubles stage's second-order runs, where the linear ones end; their
  // shortest runs' radii are in Narrow's lane rows too.
  QuadraticRuns Quadratic;
  // Its third-order runs, for pixels that shadow a short period of the
  // orbit; their longer runs' radii are in Narrow's lane rows too.
  CubicRuns Cubic;
  // The runs from the orbit's landings: without the FloatExp table
  // (pictures in doubles) for the doubles stage, and in Narrow's lane rows
  // too; with it, for the rescaled stage.
  LandingRuns<double> Landing;
  LandingRuns<FloatExp> FloatExpLanding;
};

// Threads for the build: each level's entries in Count parts, all but the
// first on threads that Start starts (where it can), the first on the
// calling thread.
struct BlaBuildThreads {
  StartThreadFunction Start = nullptr;  // null: all on the calling thread
  int Count = 1;
};

// The parts of the tables a build makes beyond the doubles table.
struct BlaParts {
  // The FloatExp table, for pictures that start their pixels in FloatExp
  // numbers; without it FloatExps is empty, and the build writes less than half
  // the memory.
  bool FloatExps = true;
  bool SecondOrder = true;  // the doubles stage's second- and third-order runs
};

// The tables for pixels whose |dc| is at most largestDc, with denseLevels
// dense levels, or (0) as many as BlaDenseBudgetBytes holds, 1 at least.
// The doubles table is the same whichever parts are made.
BlaTables BuildBlaTables(const ReferenceOrbit& orbit, FloatExp largestDc, int denseLevels = 0,
                         const BlaBuildThreads& threads = {}, const BlaParts& parts = {});
