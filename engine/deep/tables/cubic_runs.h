// Third-order runs for the doubles stage: for a run of 2^k iterations from
// reference iteration m,
//   delta_{m+2^k} = A delta + B dc + C delta^2 + D delta dc + E dc^2
//                 + F delta^3 + G delta^2 dc + H delta dc^2 + I dc^3
// while |delta| stays within the run's radius. Beside a deep minibrot a
// pixel's orbit may shadow one of the orbit's shorter periods for
// thousands of iterations, its |delta| / |Z| rising from some 2^-37 to
// 2^-23 over each and falling back at the orbit's approach to 0: a
// second-order run, which drops the cubes, holds only below some 2^-26,
// and the pixel took each period in plain steps. Dropping fourth powers
// only, a run holds there up to the approach.
#pragma once

#include <stdint.h>

#include "engine/deep/numbers/float_exp.h"
#include "engine/deep/orbit/reference_orbit.h"
#include "engine/deep/tables/table_storage.h"
#include "engine/thread_team.h"

// The runs of 2^CubicLevel iterations, from every m: a shadowed period is
// some hundreds of iterations long, and no run of this order holds across
// the approach to 0 that ends it. A pixel leaves its lane for one.
constexpr int CubicLevel = 7;

struct CubicRun {
  // A, B, C, D, E, F, G, H, I as above, real and imaginary parts in turn.
  double K[18];
  // Valid while Low2 <= |delta|^2 < Radius2; Radius2 0: never.
  double Radius2, Low2;
};

struct CubicRuns {
  // The run from m = 1 + t at Runs[t], its Radius2 again at Radius2[t], so
  // that the test at each of a pixel's plain steps reads one cache line
  // for eight of them; empty: none.
  TableVector<CubicRun> Runs;
  TableVector<double> Radius2;
  size_t Starts = 0;
};

// The runs for pixels whose |dc| is at most largestDc, of the orbit's
// iterations from m = 1, in parts on the team.
CubicRuns BuildCubicRuns(const ReferenceOrbit& orbit, FloatExp largestDc, ThreadTeam& team);
