// Where the eight labels sit in the window and what they say at first.
#pragma once

#include "shell/label_text.h"

struct LabelPlace {
  LabelId Id;
  int X, Y, Width, Height;
  const char* FirstText;
};

constexpr int WindowClientWidth = 1300;
constexpr int WindowClientHeight = 1024;
constexpr const char* WindowTitle = "Zentrolux";
constexpr const char* LabelFontFamily = "Arial";

constexpr LabelPlace LabelPlaces[LabelCount] = {
    {LabelStatus, 1030, 20, 45, 20, ""},
    {LabelZoom, 1030, 50, 250, 20, ""},
    {LabelDepth, 1030, 80, 120, 20, DepthText},
    {LabelPositionX, 1030, 110, 250, 20, ""},
    {LabelPositionY, 1030, 140, 250, 20, ""},
    {LabelIterations, 1030, 170, 250, 20, "Iterationen = "},
    {LabelTime, 1030, 200, 200, 20, "Zeit = "},
    {LabelMeanRate, 1030, 230, 260, 20, "Iterationen mittel = "},
};

// Deep mode's progress, messages and cap are longer than the first texts:
// labels 1 and 3 are this wide while it lasts.
constexpr int DeepLabelWidth = 260;

// Point size that keeps the label text about 12 pixels high at any density:
// 9 points at 96 dpi, truncated; 0 where the density is 0 or huge. Both
// rules round the density to whole dots per inch first.
int LabelFontPoints(double dpiY);
// Character height in pixels of that size: points x dpi / 72, rounded.
int LabelFontPixels(int points, double dpiY);
