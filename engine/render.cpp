#include "engine/render.h"

#include <atomic>
#include <cfenv>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define ZENTROLUX_SSE_CONTROL 1
#endif

namespace {

struct BandJob {
  int Band;
  BandFunction ComputeBand;
  const ViewSnapshot* View;
  PixelWord* Pixels;
  std::atomic<int64_t>* Total;
};

// The counts hold to the last bit only in the default floating-point
// environment: round to nearest, subnormals kept, exceptions masked. Threads
// inherit the environment of the thread that starts them, and a library on
// the caller's thread may have changed it, so every band runs in the default
// one and the caller gets its own back. The SSE control and status register
// is set by hand as well: some C libraries (mingw-w64's) leave parts of it
// alone in fesetenv.
class DefaultFloatingPoint {
 public:
  DefaultFloatingPoint() {
    std::fegetenv(&saved_);
#ifdef ZENTROLUX_SSE_CONTROL
    savedCsr_ = _mm_getcsr();
#endif
    std::fesetenv(FE_DFL_ENV);
#ifdef ZENTROLUX_SSE_CONTROL
    _mm_setcsr(DefaultCsr);
#endif
  }
  ~DefaultFloatingPoint() {
    std::fesetenv(&saved_);
#ifdef ZENTROLUX_SSE_CONTROL
    _mm_setcsr(savedCsr_);
#endif
  }
  DefaultFloatingPoint(const DefaultFloatingPoint&) = delete;
  DefaultFloatingPoint& operator=(const DefaultFloatingPoint&) = delete;

 private:
  std::fenv_t saved_;
#ifdef ZENTROLUX_SSE_CONTROL
  // All exceptions masked, no flags, round to nearest, no flush to zero.
  static constexpr unsigned DefaultCsr = 0x1F80;
  unsigned savedCsr_;
#endif
};

void RunBand(void* argument) {
  const DefaultFloatingPoint environment;
  const BandJob& job = *static_cast<BandJob*>(argument);
  const int64_t sum = job.ComputeBand(job.Band, *job.View, job.Pixels);
  job.Total->fetch_add(sum, std::memory_order_relaxed);
}

void RunBands(BandJob (&jobs)[BandCount], const RenderSetup& setup) {
  if (setup.Serial) {
    for (BandJob& job : jobs) RunBand(&job);
    return;
  }
  // Started and joined in band order; a band whose thread cannot start is
  // skipped and keeps what the buffer held before.
  std::thread workers[BandCount];
  for (int band = 0; band < BandCount; ++band) {
    setup.StartThread(workers[band], band, RunBand, &jobs[band]);
  }
  for (std::thread& worker : workers) {
    if (worker.joinable()) worker.join();
  }
}

}  // namespace

bool StartStdThread(std::thread& thread, int, void (*work)(void*), void* argument) {
  try {
    thread = std::thread(work, argument);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

RenderReport RenderFrame(ViewState& view, RenderStats& stats, const FrameTarget& target,
                         const RenderHooks& hooks, const RenderSetup& setup) {
  const DefaultFloatingPoint environment;  // for the view and timing arithmetic too
  const Clock& timer = setup.Timer;
  const int64_t frequency = timer.Frequency(timer.Context);
  const int64_t start = timer.Count(timer.Context);

  hooks.BeforeRender(hooks.Context, view);
  Recentre(view);
  const ViewSnapshot snapshot = TakeSnapshot(view);

  std::atomic<int64_t> total{0};
  PixelWord* pixels = target.Lock(target.Context);
  if (pixels != nullptr) {  // no buffer: nothing to write into, nothing computed
    BandJob jobs[BandCount];
    for (int band = 0; band < BandCount; ++band) {
      jobs[band] = BandJob{band, setup.BandKernel.ComputeBand, &snapshot, pixels, &total};
    }
    RunBands(jobs, setup);
    target.Unlock(target.Context);
  }
  target.Present(target.Context);
  hooks.AfterPresent(hooks.Context);
  const int64_t end = timer.Count(timer.Context);

  RenderReport report;
  report.IterationTotal = total.load(std::memory_order_relaxed);
  report.ElapsedSeconds = (static_cast<double>(end - start) + 0.0) / static_cast<double>(frequency);
  report.Rate = (static_cast<double>(report.IterationTotal) / report.ElapsedSeconds) / 1000000.0;
  stats.RenderCount = stats.RenderCount + 1.0;
  stats.RateSum = (stats.RateSum + report.Rate) + 0.0;
  report.MeanRate = stats.RateSum / stats.RenderCount;
  return report;
}
