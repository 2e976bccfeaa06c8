// The slot scheduler of the throughput kernels, written once over a small
// set of vector operations. Internal linkage on purpose, as for the band's
// points: each kernel file supplies its operations (a struct of types and
// static functions) and includes this header, so that its copy is compiled
// with that file's own instruction set and nothing here is shared between
// the objects.
//
// The avx kernel keeps one group of pixels in flight, so each iteration
// waits for the one before it. Here several groups are in flight at once, in
// slots that interleave their iterations; a slot whose pixels are done takes
// the band's next group. Every lane does exactly the scalar path's operations
// on the scalar path's values; a lane that has escaped keeps iterating with
// the others, but its count no longer moves.
//
// The arithmetic is the compiler's own on vector types, lane by lane (never
// fused: contraction is off). The operations a kernel file supplies, for
// Lanes doubles a vector:
//   Real (Lanes doubles), Count (Lanes 64-bit counts), Flags (a pass flag a
//   lane); Broadcast(const double*), Load(const double*) (aligned);
//   AllPass(), NonePass();
//   StillBelow(active, m, limit): active and m < limit, false for NaN;
//   CountPasses(counts, active): one more for every lane still active;
//   AnyPass(active);
//   StoreColours(out, counts): the group's colours, lane by lane, at out;
// and SlotsInRegisters: whether each slot's code is written out once per
// slot, so that every slot's state can be its own set of registers (where
// the registers are many), or the slots are an array in memory.
#pragma once

#include <stdint.h>

#include "engine/band_points.h"
#include "engine/colour_ramp_word.h"
#include "engine/picture.h"
#include "engine/view_snapshot.h"

namespace {

// Whether a slot is done is asked every CheckEvery iterations only. It
// divides MaxIterations, so a slot stops at exactly 255 iterations.
constexpr int CheckEvery = 5;
static_assert(MaxIterations % CheckEvery == 0, "the check must land on the last iteration");

// A slot's index, known to the compiler where the slots' code is written
// out once per slot.
template <int N>
struct SlotIndex {
  static constexpr int Index = N;
};
struct SlotNumber {
  int Index;
};
template <int First, int Count, class F>
inline void WriteOutSlots(F& f) {
  if constexpr (Count > 0) {
    f(SlotIndex<First>{});
    WriteOutSlots<First + 1, Count - 1>(f);
  }
}
template <bool InRegisters, int Slots, class F>
inline void EachSlotAs(F& f) {
  if constexpr (InRegisters) {
    WriteOutSlots<0, Slots>(f);
  } else {
#pragma GCC unroll 8
    for (int s = 0; s < Slots; ++s) f(SlotNumber{s});
  }
}
template <class V, int Slots, class F>
inline void EachSlot(F& f) {
  EachSlotAs<V::SlotsInRegisters, Slots>(f);
}

template <class V>
struct Slot {
  typename V::Real Zx, Zy;
  const double* Cx;  // the group's points, read from memory so that the
  const double* Cy;  // slots' state fits the registers better
  typename V::Flags Active;
  typename V::Count Counts;
  int Group;  // group of the band in this slot, -1 when idle
  int Steps;  // iterations done
};

template <class V>
constexpr int GroupsPerRow = PictureSize / V::Lanes;
template <class V>
constexpr int GroupsPerBand = PixelsPerBand / V::Lanes;

template <class V>
inline void LoadGroup(Slot<V>& slot, int group, const BandPoints& points) {
  slot.Group = group;
  slot.Steps = 0;
  if (group < 0) {  // nothing left: an idle slot that stays done
    slot.Cx = points.X;
    slot.Cy = points.Y;
    slot.Zx = slot.Zy = typename V::Real{};
    slot.Active = V::NonePass();
    slot.Counts = typename V::Count{};
    return;
  }
  slot.Cx = &points.X[(group % GroupsPerRow<V>)*V::Lanes];
  slot.Cy = &points.Y[group / GroupsPerRow<V>];
  slot.Zx = V::Load(slot.Cx);
  slot.Zy = V::Broadcast(slot.Cy);
  slot.Active = V::AllPass();
  slot.Counts = typename V::Count{};
}

// The scalar path's iteration, in its order of operations.
template <class V>
inline void Iterate(Slot<V>& s, typename V::Real limit) {
  const typename V::Real xx = s.Zx * s.Zx;
  const typename V::Real yy = s.Zy * s.Zy;
  s.Active = V::StillBelow(s.Active, xx + yy, limit);
  s.Counts = V::CountPasses(s.Counts, s.Active);
  const typename V::Real t = s.Zy * s.Zx;
  s.Zy = (t + t) + V::Broadcast(s.Cy);
  s.Zx = (xx - yy) + V::Load(s.Cx);
}

// The colour of every count, for the kernels to look up when they store a
// group: the ramp's formula branches on the count, and where a group's
// counts fall is not predictable.
struct ColourTable {
  PixelWord Words[MaxIterations + 1];
};
constexpr ColourTable MakeColourTable() {
  ColourTable table{};
  for (int count = 0; count <= MaxIterations; ++count) {
    table.Words[count] = ColourRampWord(static_cast<uint32_t>(count));
  }
  return table;
}
constexpr ColourTable Colours = MakeColourTable();

template <class V, int Slots>
int64_t ComputeBandInSlots(int band, const ViewSnapshot& view, PixelWord* pixels) {
  BandPoints points;
  FillPoints(band, view, points);
  PixelWord* out = pixels + static_cast<int64_t>(band) * PixelsPerBand;
  const typename V::Real limit = V::Broadcast(&EscapeLimit);
  Slot<V> slots[Slots];
  int next = 0;
  for (Slot<V>& slot : slots) LoadGroup(slot, next++, points);
  typename V::Count sums{};  // the band's counts, lane by lane
  int busy = Slots;
  auto iterate = [&](auto index) { Iterate(slots[index.Index], limit); };
  auto check = [&](auto index) {
    Slot<V>& slot = slots[index.Index];
    slot.Steps += CheckEvery;
    if (slot.Group < 0) return;
    if (slot.Steps < MaxIterations && V::AnyPass(slot.Active)) return;
    V::StoreColours(out + static_cast<int64_t>(slot.Group) * V::Lanes, slot.Counts);
    sums += slot.Counts;
    const int group = next < GroupsPerBand<V> ? next++ : -1;
    LoadGroup(slot, group, points);
    if (group < 0) --busy;
  };
  while (busy > 0) {
#pragma GCC unroll 8
    for (int k = 0; k < CheckEvery; ++k) EachSlot<V, Slots>(iterate);
    EachSlot<V, Slots>(check);
  }
  int64_t sum = 0;
  for (int lane = 0; lane < V::Lanes; ++lane) sum += sums[lane];
  return sum;
}

// The iteration with nothing around it, Groups slots in flight and no early
// exit, the slots held as the kernel holds them (InRegisters: written out
// once per slot). Returns a value so that the loop is kept.
template <class V, int Groups, bool InRegisters = V::SlotsInRegisters>
double IterationInSlots(int64_t iterations) {
  const typename V::Real limit = V::Broadcast(&EscapeLimit);
  BandPoints points;
  // Points that never escape.
  FillPoints(0, ViewSnapshot{-0.5, 0.125, 0x1p-12, 0x1p-16}, points);
  Slot<V> slots[Groups];
  // Each group on a row and columns of its own, so that no slot's loads are
  // shared with another's, as in the kernel.
  auto load = [&](auto index) {
    LoadGroup(slots[index.Index], index.Index * (GroupsPerRow<V> + 1), points);
  };
  EachSlotAs<InRegisters, Groups>(load);
  auto iterate = [&](auto index) { Iterate(slots[index.Index], limit); };
  for (int64_t k = 0; k < iterations; ++k) EachSlotAs<InRegisters, Groups>(iterate);
  // The counts too: without them the compiler drops the test and the count
  // from the loop, and what is measured is not the kernels' operations.
  // Summed as vectors first: a slot read lane by lane is kept in memory,
  // and then stored there on every iteration.
  typename V::Real z{};
  typename V::Count counts{};
  auto fold = [&](auto index) {
    z += slots[index.Index].Zx + slots[index.Index].Zy;
    counts += slots[index.Index].Counts;
  };
  EachSlotAs<InRegisters, Groups>(fold);
  double sum = 0.0;
  for (int lane = 0; lane < V::Lanes; ++lane) sum += z[lane] + static_cast<double>(counts[lane]);
  return sum;
}

// The peak's loop for one number of groups from Fewest to Most, each slot
// written out so that as much state as the registers hold stays there: the
// peak is the best of these, whatever the kernel's own slots.
template <class V, int Fewest, int Most>
double IterationOfGroups(int groups, int64_t iterations) {
  if constexpr (Fewest < Most) {
    if (groups > Fewest) return IterationOfGroups<V, Fewest + 1, Most>(groups, iterations);
  }
  return IterationInSlots<V, Fewest, true>(iterations);
}

}  // namespace
