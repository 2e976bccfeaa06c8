// The throughput kernel, the only file built with -mavx2 (and, like every
// file, without FMA or contraction). It includes nothing but intrinsics and
// plain-data headers, for the same reason as kernel_avx.cpp.
//
// The avx kernel keeps one group of four pixels in flight, so each
// iteration waits for the one before it. Here several groups are in flight
// at once, in slots that interleave their iterations; a slot whose four
// pixels are done takes the next four of the band. Every lane does exactly
// the scalar path's operations on the scalar path's values; a lane that has
// escaped keeps iterating with the others, but its count no longer moves.
#include <immintrin.h>
#include <stdint.h>

#include "engine/band_points.h"
#include "engine/colour_ramp_word.h"
#include "engine/kernel.h"

namespace {

constexpr int Slots = 6;
// Whether a slot is done is asked every CheckEvery iterations only. It
// divides MaxIterations, so a slot stops at exactly 255 iterations.
constexpr int CheckEvery = 5;
static_assert(MaxIterations % CheckEvery == 0, "the check must land on the last iteration");
constexpr int GroupsPerBand = PixelsPerBand / 4;
constexpr int GroupsPerRow = PictureSize / 4;
static_assert(Slots * 4 == WideBoundLanes, "the bound's lanes");

struct Slot {
  __m256d Zx, Zy;
  const double* Cx;  // the group's four points, read from memory so that
  const double* Cy;  // six slots' state fits the sixteen registers better
  __m256d Active;    // all ones while the lane's tests pass
  __m256i Counts;    // tests passed, one 64-bit count a lane
  int Group;         // group of the band in this slot, -1 when idle
  int Steps;         // iterations done
};

inline void Load(Slot& slot, int group, const BandPoints& points) {
  slot.Group = group;
  slot.Steps = 0;
  if (group < 0) {  // nothing left: an idle slot that stays done
    slot.Zx = slot.Zy = _mm256_setzero_pd();
    slot.Cx = points.X;
    slot.Cy = points.Y;
    slot.Active = _mm256_setzero_pd();
    slot.Counts = _mm256_setzero_si256();
    return;
  }
  slot.Cx = &points.X[(group % GroupsPerRow) * 4];
  slot.Cy = &points.Y[group / GroupsPerRow];
  slot.Zx = _mm256_load_pd(slot.Cx);
  slot.Zy = _mm256_broadcast_sd(slot.Cy);
  slot.Active = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  slot.Counts = _mm256_setzero_si256();
}

inline void Iterate(Slot& s, __m256d limit) {
  const __m256d xx = _mm256_mul_pd(s.Zx, s.Zx);
  const __m256d yy = _mm256_mul_pd(s.Zy, s.Zy);
  const __m256d m = _mm256_add_pd(xx, yy);
  s.Active = _mm256_and_pd(s.Active, _mm256_cmp_pd(m, limit, _CMP_LT_OQ));  // NaN escapes
  s.Counts = _mm256_sub_epi64(s.Counts, _mm256_castpd_si256(s.Active));     // -1 is a pass
  const __m256d t = _mm256_mul_pd(s.Zy, s.Zx);
  s.Zy = _mm256_add_pd(_mm256_add_pd(t, t), _mm256_broadcast_sd(s.Cy));
  s.Zx = _mm256_add_pd(_mm256_sub_pd(xx, yy), _mm256_load_pd(s.Cx));
}

inline int64_t Store(const Slot& slot, PixelWord* out) {
  alignas(32) int64_t counts[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(counts), slot.Counts);
  PixelWord* pixel = out + static_cast<int64_t>(slot.Group) * 4;
  for (int lane = 0; lane < 4; ++lane)
    pixel[lane] = ColourRampWord(static_cast<uint32_t>(counts[lane]));
  return counts[0] + counts[1] + counts[2] + counts[3];
}

}  // namespace

int64_t ComputeBandWide(int band, const ViewSnapshot& view, PixelWord* pixels) {
  BandPoints points;
  FillPoints(band, view, points);
  PixelWord* out = pixels + static_cast<int64_t>(band) * PixelsPerBand;
  const __m256d limit = _mm256_set1_pd(EscapeLimit);
  Slot slots[Slots];
  int next = 0;
  for (Slot& slot : slots) Load(slot, next++, points);
  int64_t sum = 0;
  int busy = Slots;
  while (busy > 0) {
#pragma GCC unroll 8
    for (int k = 0; k < CheckEvery; ++k) {
#pragma GCC unroll 8
      for (Slot& slot : slots) Iterate(slot, limit);
    }
#pragma GCC unroll 8
    for (Slot& slot : slots) {
      slot.Steps += CheckEvery;
      if (slot.Group < 0) continue;
      if (slot.Steps < MaxIterations && _mm256_movemask_pd(slot.Active) != 0) continue;
      sum += Store(slot, out);
      const int group = next < GroupsPerBand ? next++ : -1;
      Load(slot, group, points);
      if (group < 0) --busy;
    }
  }
  return sum;
}

// The iteration with nothing around it, all slots in flight and no early
// exit: this kernel's throughput bound. Returns a value so that
// the loop is kept.
double WideIterationBound(int64_t iterations) {
  const __m256d limit = _mm256_set1_pd(EscapeLimit);
  BandPoints points;
  // Points that never escape.
  FillPoints(0, ViewSnapshot{-0.5, 0.125, 0x1p-12, 0x1p-16}, points);
  Slot slots[Slots];
  for (int s = 0; s < Slots; ++s) Load(slots[s], s, points);
  for (int64_t k = 0; k < iterations; ++k) {
#pragma GCC unroll 8
    for (Slot& slot : slots) Iterate(slot, limit);
  }
  double sum = 0.0;
  for (const Slot& slot : slots) {
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, _mm256_add_pd(slot.Zx, slot.Zy));
    sum += lanes[0] + lanes[1] + lanes[2] + lanes[3];
  }
  return sum;
}
