// One render: recentre, lock the target, four band workers, present, measure.
#pragma once

#include <stdint.h>

#include <thread>

#include "engine/clock.h"
#include "engine/kernel.h"
#include "engine/view.h"

// The picture surface as the engine sees it; called on the main thread only.
struct FrameTarget {
  void* Context;
  PixelWord* (*Lock)(void* context);  // the whole 1024 x 1024 buffer, or null
  void (*Unlock)(void* context);
  void (*Present)(void* context);
};

// The caller's steps inside the timed part of a render.
struct RenderHooks {
  void* Context;
  void (*BeforeRender)(void* context, const ViewState& view);
  void (*AfterPresent)(void* context);
};

// Running statistics for the whole run; never reset.
struct RenderStats {
  double RenderCount;
  double RateSum;
};

struct RenderReport {
  double ElapsedSeconds;
  int64_t IterationTotal;
  double Rate;  // million iterations per second
  double MeanRate;
};

// Starts the worker thread for band, running work(argument); false when the
// system cannot start a thread.
typedef bool (*StartThreadFunction)(std::thread& thread, int band, void (*work)(void*),
                                    void* argument);

bool StartStdThread(std::thread& thread, int band, void (*work)(void*), void* argument);

// How renders run. The program uses the defaults with the chosen kernel;
// the benchmark command and the tests change the rest.
struct RenderSetup {
  Kernel BandKernel = ScalarKernel;
  Clock Timer = MonotonicClock();
  StartThreadFunction StartThread = StartStdThread;
  bool Serial = false;  // the four bands one after another on the calling thread
};

RenderReport RenderFrame(ViewState& view, RenderStats& stats, const FrameTarget& target,
                         const RenderHooks& hooks, const RenderSetup& setup);
