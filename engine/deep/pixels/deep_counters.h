// What a render's pixels spent their iterations on, summed over them: the
// skips of each kind, the searches for them and the lanes' passes, for
// zentrolux-bench --counters. Counted in every render, at the cost of a
// few additions a skip.
#pragma once

#include <stdint.h>

#include "engine/deep/lanes/deep_lanes.h"

struct DeepCounters {
  uint64_t LinearSkips = 0, LinearSkipped = 0;        // the linear table's runs, their iterations
  uint64_t QuadraticSkips = 0, QuadraticSkipped = 0;  // the second-order runs
  uint64_t CubicSkips = 0, CubicSkipped = 0;          // the third-order runs
  uint64_t LandingSkips = 0, LandingSkipped = 0;      // the runs from the orbit's landings
  uint64_t QuadraticSearches = 0;                     // searches for a second-order run
  uint64_t QuadraticMisses = 0;                       // of them, those that found none
  DeepLaneCounts Lanes;
};

inline void AddDeepCounters(DeepCounters& to, const DeepCounters& from) {
  to.LinearSkips += from.LinearSkips;
  to.LinearSkipped += from.LinearSkipped;
  to.QuadraticSkips += from.QuadraticSkips;
  to.QuadraticSkipped += from.QuadraticSkipped;
  to.CubicSkips += from.CubicSkips;
  to.CubicSkipped += from.CubicSkipped;
  to.LandingSkips += from.LandingSkips;
  to.LandingSkipped += from.LandingSkipped;
  to.QuadraticSearches += from.QuadraticSearches;
  to.QuadraticMisses += from.QuadraticMisses;
  to.Lanes.Passes += from.Lanes.Passes;
  to.Lanes.PassSteps += from.Lanes.PassSteps;
  to.Lanes.Steps += from.Lanes.Steps;
  to.Lanes.SlotSteps += from.Lanes.SlotSteps;
}
