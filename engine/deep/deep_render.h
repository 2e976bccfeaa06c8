// A deep picture: the reference orbit, the table, then every pixel by
// perturbation, on every core, in small tiles handed out one at a time.
#pragma once

#include <stdint.h>

#include <vector>

#include "engine/deep/deep_location.h"
#include "engine/deep/deep_progress.h"
#include "engine/render.h"

enum class DeepNumbers {
  Auto,    // FloatExp where the pixel spacing leaves the double range, else doubles
  Double,  // doubles throughout
  Wide,    // FloatExp while the delta is small, doubles where it fits
};

// The picture is rendered in tiles of this many pixels across and down,
// handed out one at a time.
constexpr int DeepTileSize = 16;

// Where finished tiles go while the render runs: called from the worker
// threads, each tile once, after its counts are in the picture. counts
// points at the tile's top left count, rows size counts apart.
struct DeepTileSink {
  void* Context = nullptr;
  void (*TileDone)(void* context, int left, int top, int width, int height, const uint32_t* counts,
                   int size) = nullptr;
};

struct DeepRenderOptions {
  int Size = 1024;
  bool UseTable = true;
  int TableDenseLevels = 0;  // 0: as many as the table's memory budget holds
  bool Rebase = true;
  DeepNumbers Numbers = DeepNumbers::Auto;
  int Threads = 0;  // 0: one per processor
  // How each worker starts (its index as the band); the window's start
  // below the thread that takes its input.
  StartThreadFunction StartThread = StartStdThread;
  DeepProgress Progress;  // its cancel flag stops the render
  DeepTileSink Tiles;
};

struct DeepPicture {
  std::vector<uint32_t> Counts;  // Size x Size, row by row from the top
  double ReferenceSeconds = 0, TableSeconds = 0, PixelSeconds = 0, TotalSeconds = 0;
  int Threads = 0;
  uint64_t CountSum = 0;
  uint64_t Skipped = 0;  // iterations the table skipped
  bool Wide = false;     // the pixels started in FloatExp numbers
  long PrecisionBits = 0;
  uint32_t OrbitLength = 0;  // the reference's last iteration
  bool Cancelled = false;    // stopped early: the counts are incomplete
};

// The location must have passed CheckDeepLocation; 1 <= Size <= MostDeepSize.
DeepPicture RenderDeep(const DeepLocation& location, const DeepRenderOptions& options);

// Whether Auto picks FloatExp numbers for this picture.
bool DeepViewIsWide(const DeepLocation& location, int size);
