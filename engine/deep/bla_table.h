// The bilinear-approximation table: for a run of l iterations starting at
// reference iteration m, delta_{m+l} = A delta_m + B dc while |delta_m| stays
// below the entry's radius. Level k holds runs of 2^k iterations, each two
// runs of the level below merged. The lowest levels, the dense ones, start a
// run at every m >= 1, so that a pixel skips from wherever it stands rather
// than climbing through short runs to an m that a long one starts from;
// above them, level k starts a run every 2^(k - dense) iterations.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <new>
#include <utility>
#include <vector>

#include "engine/deep/float_exp.h"
#include "engine/deep/reference_orbit.h"
#include "engine/render.h"

// Skips shorter than 2^BlaShortestSkip iterations are not taken: they save
// less than the plain steps they replace cost in the four-pixel lanes.
constexpr int BlaShortestSkip = 4;
// But a pixel in doubles a few plain steps from its last skip, which the
// lanes leave to the one-pixel loop, takes runs as short as 2^BlaShortestRun
// (deep_pixel.cpp): there one skip costs about what one step does.
constexpr int BlaShortestRun = 1;
// The dense levels may take this much memory, both number types and their
// chains together: every level for orbits up to some 200,000 iterations.
constexpr size_t BlaDenseBudgetBytes = size_t{512} << 20;

// Storage for a table's vector: where the system has them, large ones in
// pages of 2 MB, so that a build takes 512 times fewer first-write faults.
void* AllocateTableStorage(size_t bytes);
void FreeTableStorage(void* storage, size_t bytes);

// Leaves the elements a vector grows by unwritten, so that the build writes
// its tables' pages first in parts, on every thread: a fresh page's first
// write costs a fault, far dearer than the write, and the zeroes of a plain
// resize would take all the faults on one thread.
template <typename T>
struct UnwrittenAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnwrittenAllocator<U>;
  };
  UnwrittenAllocator() = default;
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateTableStorage(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) { FreeTableStorage(p, n * sizeof(T)); }
  template <typename U>
  UnwrittenAllocator(const UnwrittenAllocator<U>&) {}
  template <typename U>
  void construct(U* p) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* p, Arguments&&... arguments) {
    ::new (static_cast<void*>(p)) U(std::forward<Arguments>(arguments)...);
  }
};

template <typename T>
using TableVector = std::vector<T, UnwrittenAllocator<T>>;

template <typename T>
struct BlaEntry {
  T Ar, Ai, Br, Bi;
  T Radius2;  // the squared validity radius; 0: never valid
};

template <typename T>
struct BlaTable {
  // Levels[k][j]: 2^k iterations from m = 1 + (j << LevelShift(k)).
  std::vector<TableVector<BlaEntry<T>>> Levels;
  int DenseLevels = 1;  // levels 0 to this one start a run at every m
  int LevelShift(int k) const { return k > DenseLevels ? k - DenseLevels : 0; }
  // The runs from m = 1 + i of levels 1, 2, ... in turn, as long as they
  // exist: ChainRadius2[ChainStart[i] + k - 1] is the least squared radius
  // of levels 1 to k, so that the valid levels are those whose chain radius
  // exceeds |delta|^2, and the longest is found by a search from the shortest.
  TableVector<T> ChainRadius2;
  TableVector<uint32_t> ChainStart;  // one more than the chains
  // The doubles table only, for the lanes: for m = 0 to one past the
  // orbit's end, a lane row (deep_lanes.h) whose radius is the chain radius
  // of level BlaShortestSkip from m (0 where there is none); zeros past the end.
  TableVector<double> StepRows;
};

// The table in both number types; in doubles, entries out of their range are
// never valid. Of the levels below BlaShortestSkip the FloatExp table keeps
// only their radii, in the chains; the doubles table keeps their entries
// too, for the short runs.
struct BlaTables {
  BlaTable<FloatExp> Wide;
  BlaTable<double> Narrow;
};

// Threads for the build: each level's entries in Count parts, all but the
// first on threads that Start starts (where it can), the first on the
// calling thread.
struct BlaBuildThreads {
  StartThreadFunction Start = nullptr;  // null: all on the calling thread
  int Count = 1;
};

// The tables for pixels whose |dc| is at most largestDc, with denseLevels
// dense levels, or (0) as many as BlaDenseBudgetBytes holds, 1 at least.
BlaTables BuildBlaTables(const ReferenceOrbit& orbit, FloatExp largestDc, int denseLevels = 0,
                         const BlaBuildThreads& threads = {});
