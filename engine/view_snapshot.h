// The four values of the view a band worker reads. Plain data only: the AVX
// kernel includes this header.
#pragma once

struct ViewSnapshot {
  double LeftEdge;  // plane x one step left of column 0
  double TopEdge;   // plane y one step above row 0
  double StepX;     // column step
  double StepY;     // row step (negative: y falls downwards)
};
