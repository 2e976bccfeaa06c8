#include "engine/view.h"

#include "engine/picture.h"

// Every formula is evaluated in exactly this order, one rounding per
// operation; the trailing "+ 0.0" turns a negative zero into a positive one.

ViewState InitView() {
  ViewState view{};
  view.Zoom = 1.0;
  view.RenderedZoom = 1.0;
  view.OffsetX = 0.5;
  view.OffsetY = 0.0;
  view.PlaneWidth = 2.5;
  view.PlaneHeight = 2.5;
  view.BaseStepX = view.PlaneWidth / static_cast<double>(PictureSize);
  view.BaseStepY = -view.PlaneHeight / static_cast<double>(PictureSize - 1);
  view.StepX = view.BaseStepX / view.RenderedZoom;
  view.StepY = view.BaseStepY / view.RenderedZoom;
  view.LeftEdge = -2.0;
  view.TopEdge = 1.25;
  view.PointerColumn = 512.0;
  view.PointerRow = 512.0;
  return view;
}

// The pointer mapping spreads 3.0 plane units over 1024 columns and 2.5 over
// 1024 rows; it is deliberately not the picture's own pixel mapping.
double PointerToPlaneX(const ViewState& view) {
  const double r = view.RenderedZoom;
  return ((((view.PointerColumn * 3.0) / 1024.0) / r) - (1.5 / r)) - view.OffsetX + 0.0;
}

double PointerToPlaneY(const ViewState& view) {
  const double r = view.RenderedZoom;
  return ((((view.PointerRow * -2.5) / 1024.0) / r) + (1.25 / r)) - view.OffsetY + 0.0;
}

void Recentre(ViewState& view) {
  view.OffsetX = -PointerToPlaneX(view);
  view.OffsetY = -PointerToPlaneY(view);
  view.RenderedZoom = view.Zoom;
  view.StepX = view.BaseStepX / view.RenderedZoom;
  view.LeftEdge = ((-1.5 / view.RenderedZoom) - view.OffsetX) + 0.0;
  view.StepY = view.BaseStepY / view.RenderedZoom;
  view.TopEdge = ((1.25 / view.RenderedZoom) - view.OffsetY) + 0.0;
}

bool ZoomIn(ViewState& view) {
  if (!(view.Zoom < ZoomLimit)) return false;
  view.Zoom = (view.Zoom * ZoomStepFactor) + ZoomStepTerm;
  return true;
}

void ZoomOut(ViewState& view) {
  if (view.Zoom > 1.1) {
    view.Zoom = (view.Zoom / ZoomStepFactor) - ZoomStepTerm;
  } else {
    view.Zoom = 1.0;
  }
}

void ResetView(ViewState& view) {
  view.Zoom = 1.0;
  view.OffsetX = 0.5;
  view.OffsetY = 0.0;
  view.PointerColumn = 512.0;
  view.PointerRow = 512.0;
}

ViewSnapshot TakeSnapshot(const ViewState& view) {
  return ViewSnapshot{view.LeftEdge, view.TopEdge, view.StepX, view.StepY};
}
