// The points of one band, as the throughput kernels read them. Internal
// linkage on purpose, as for the colour ramp: each kernel file compiles its
// own copy with its own instruction set.
#pragma once

#include "engine/picture.h"
#include "engine/view_snapshot.h"

namespace {

// Column p is LeftEdge plus p + 1 single steps, row r the band's start plus
// r + 1 single steps, as on the scalar path.
struct BandPoints {
  alignas(64) double X[PictureSize];
  double Y[BandRows];
};

inline void FillPoints(int band, const ViewSnapshot& view, BandPoints& points) {
  double cx = view.LeftEdge;
  for (double& x : points.X) x = cx = cx + view.StepX;
  double cy = (static_cast<double>(BandRows * band) * view.StepY) + view.TopEdge;
  for (double& y : points.Y) y = cy = cy + view.StepY;
}

}  // namespace
