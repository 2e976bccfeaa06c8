// The high-resolution counter a render is timed with: a frequency in counts
// per second and a current count. A table of operations, so that tests can
// hand a render a fixed elapsed time.
#pragma once

#include <stdint.h>

struct Clock {
  void* Context;
  int64_t (*Frequency)(void* context);
  int64_t (*Count)(void* context);
};

// The system's monotonic clock (std::chrono::steady_clock).
Clock MonotonicClock();

// Seconds from count from to count to of clock.
double SecondsBetween(const Clock& clock, int64_t from, int64_t to);
