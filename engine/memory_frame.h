// A FrameTarget over a picture in memory, for headless renders and tests.
#pragma once

#include <vector>

#include "engine/render.h"

struct MemoryFrame {
  std::vector<PixelWord> Pixels = std::vector<PixelWord>(PixelCount, 0);
  int Locks = 0;
  int Unlocks = 0;
  int Presents = 0;
  bool RefuseLock = false;  // Lock yields no buffer
};

FrameTarget MemoryFrameTarget(MemoryFrame& frame);
