#include "engine/clock.h"

#include <chrono>

namespace {

using Steady = std::chrono::steady_clock;

int64_t SteadyFrequency(void*) {
  return static_cast<int64_t>(Steady::period::den / Steady::period::num);
}

int64_t SteadyCount(void*) {
  return static_cast<int64_t>(Steady::now().time_since_epoch().count());
}

}  // namespace

Clock MonotonicClock() { return Clock{nullptr, SteadyFrequency, SteadyCount}; }

double SecondsBetween(const Clock& clock, int64_t from, int64_t to) {
  return static_cast<double>(to - from) / static_cast<double>(clock.Frequency(clock.Context));
}
