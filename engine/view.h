// Where the picture lies in the complex plane and how the mouse changes that.
#pragma once

#include "engine/view_snapshot.h"

struct ViewState {
  double Zoom;          // zoom wanted for the next render
  double RenderedZoom;  // zoom of the picture on screen
  double OffsetX;       // negated plane x of the reference point
  double OffsetY;       // negated plane y of the reference point
  double PlaneWidth;
  double PlaneHeight;
  double BaseStepX;
  double BaseStepY;
  double StepX;
  double StepY;
  double LeftEdge;
  double TopEdge;
  double PointerColumn;  // pointer as the interaction loop last read it
  double PointerRow;
};

// Where every render first moves the pointer, in client pixels: near the
// picture's centre, so a held button keeps zooming near the chosen spot.
constexpr int WarpPointColumn = 511;
constexpr int WarpPointRow = 511;

// Zoom steps stop once the zoom reaches this value.
constexpr double ZoomLimit = 4e13;
// A step in multiplies the zoom by ZoomStepFactor, then adds ZoomStepTerm;
// a step out undoes both.
constexpr double ZoomStepFactor = 1.04;
constexpr double ZoomStepTerm = 0.1;
// The deepest zoom a view reaches: one step in from just below the limit.
constexpr double DeepestZoom = ZoomLimit * ZoomStepFactor + ZoomStepTerm;

ViewState InitView();
double PointerToPlaneX(const ViewState& view);
double PointerToPlaneY(const ViewState& view);
void Recentre(ViewState& view);
bool ZoomIn(ViewState& view);
void ZoomOut(ViewState& view);
void ResetView(ViewState& view);
ViewSnapshot TakeSnapshot(const ViewState& view);
