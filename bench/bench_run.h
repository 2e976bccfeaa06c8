// The renders of one zentrolux-bench run and their report lines.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>

#include "bench/bench_options.h"
#include "engine/memory_frame.h"
#include "engine/render.h"

struct BenchRecord {
  int Render;         // 1-based
  double Zoom;        // zoom of the rendered picture
  ViewSnapshot View;  // where it lies
  RenderReport Report;
};

// Runs the renders options ask for into frame, calling onRender after each.
void RunBenchRenders(const BenchOptions& options, const RenderSetup& setup, MemoryFrame& frame,
                     const std::function<void(const BenchRecord&)>& onRender);

uint64_t Fnv1a64(const void* bytes, size_t size);

// Iteration sums of the four bands, read back from the pixel colours.
void BandSumsOfPicture(const PixelWord* pixels, int64_t sums[BandCount]);

std::string TextLine(const BenchRecord& record);
std::string JsonLine(const BenchRecord& record, const PixelWord* pixels);
