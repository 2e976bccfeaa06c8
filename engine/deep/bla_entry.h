// One run of the bilinear-approximation table: for the run's iterations
// from its m, delta' = A delta + B dc while |delta|^2 is below Radius2.
#pragma once

template <typename T>
struct BlaEntry {
  T Ar, Ai, Br, Bi;
  T Radius2;  // the squared validity radius; 0: never valid
};
