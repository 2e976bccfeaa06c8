// The wide kernel's design (see kernel_wide.cpp) on groups of eight pixels
// in AVX-512 registers, the lanes' pass flags in mask registers. The only
// file built with -mavx512f; contraction stays off, so no operation is
// fused. It includes nothing but intrinsics and plain-data headers.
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
constexpr int Lanes = 8;
constexpr int GroupsPerBand = PixelsPerBand / Lanes;
constexpr int GroupsPerRow = PictureSize / Lanes;
static_assert(Slots * Lanes == Avx512BoundLanes, "the bound's lanes");

struct Slot {
  __m512d Zx, Zy, Cx, Cy;
  __mmask8 Active;  // set while the lane's tests pass
  __m512i Counts;   // tests passed, one 64-bit count a lane
  int Group;        // group of the band in this slot, -1 when idle
  int Steps;        // iterations done
};

inline void Load(Slot& slot, int group, const BandPoints& points) {
  slot.Group = group;
  slot.Steps = 0;
  if (group < 0) {  // nothing left: an idle slot that stays done
    slot.Zx = slot.Zy = slot.Cx = slot.Cy = _mm512_setzero_pd();
    slot.Active = 0;
    slot.Counts = _mm512_setzero_si512();
    return;
  }
  slot.Cx = _mm512_load_pd(&points.X[(group % GroupsPerRow) * Lanes]);
  slot.Cy = _mm512_set1_pd(points.Y[group / GroupsPerRow]);
  slot.Zx = slot.Cx;
  slot.Zy = slot.Cy;
  slot.Active = 0xFF;
  slot.Counts = _mm512_setzero_si512();
}

inline void Iterate(Slot& s, __m512d limit, __m512i one) {
  const __m512d xx = _mm512_mul_pd(s.Zx, s.Zx);
  const __m512d yy = _mm512_mul_pd(s.Zy, s.Zy);
  const __m512d m = _mm512_add_pd(xx, yy);
  s.Active = _mm512_mask_cmp_pd_mask(s.Active, m, limit, _CMP_LT_OQ);  // NaN escapes
  s.Counts = _mm512_mask_add_epi64(s.Counts, s.Active, s.Counts, one);
  const __m512d t = _mm512_mul_pd(s.Zy, s.Zx);
  s.Zy = _mm512_add_pd(_mm512_add_pd(t, t), s.Cy);
  s.Zx = _mm512_add_pd(_mm512_sub_pd(xx, yy), s.Cx);
}

inline int64_t Store(const Slot& slot, PixelWord* out) {
  alignas(64) int64_t counts[Lanes];
  _mm512_store_si512(counts, slot.Counts);
  PixelWord* pixel = out + static_cast<int64_t>(slot.Group) * Lanes;
  int64_t sum = 0;
  for (int lane = 0; lane < Lanes; ++lane) {
    pixel[lane] = ColourRampWord(static_cast<uint32_t>(counts[lane]));
    sum += counts[lane];
  }
  return sum;
}

}  // namespace

int64_t ComputeBandAvx512(int band, const ViewSnapshot& view, PixelWord* pixels) {
  BandPoints points;
  FillPoints(band, view, points);
  PixelWord* out = pixels + static_cast<int64_t>(band) * PixelsPerBand;
  const __m512d limit = _mm512_set1_pd(EscapeLimit);
  const __m512i one = _mm512_set1_epi64(1);
  Slot slots[Slots];
  int next = 0;
  for (Slot& slot : slots) Load(slot, next++, points);
  int64_t sum = 0;
  int busy = Slots;
  while (busy > 0) {
#pragma GCC unroll 8
    for (int k = 0; k < CheckEvery; ++k) {
#pragma GCC unroll 8
      for (Slot& slot : slots) Iterate(slot, limit, one);
    }
#pragma GCC unroll 8
    for (Slot& slot : slots) {
      slot.Steps += CheckEvery;
      if (slot.Group < 0) continue;
      if (slot.Steps < MaxIterations && slot.Active != 0) continue;
      sum += Store(slot, out);
      const int group = next < GroupsPerBand ? next++ : -1;
      Load(slot, group, points);
      if (group < 0) --busy;
    }
  }
  return sum;
}

// The iteration with nothing around it, all slots in flight and no early
// exit: this kernel's throughput bound. Returns a value so that the loop
// is kept.
double Avx512IterationBound(int64_t iterations) {
  const __m512d limit = _mm512_set1_pd(EscapeLimit);
  const __m512i one = _mm512_set1_epi64(1);
  Slot slots[Slots];
  for (int s = 0; s < Slots; ++s) {
    // Points that never escape.
    slots[s].Cx = _mm512_set_pd(-0.5, -0.4, -0.3, -0.25, -0.2, -0.1, 0.0, 0.125 - 0.01 * s);
    slots[s].Cy = _mm512_set1_pd(0.125);
    slots[s].Zx = slots[s].Cx;
    slots[s].Zy = slots[s].Cy;
    slots[s].Active = 0xFF;
    slots[s].Counts = _mm512_setzero_si512();
  }
  for (int64_t k = 0; k < iterations; ++k) {
#pragma GCC unroll 8
    for (Slot& slot : slots) Iterate(slot, limit, one);
  }
  double sum = 0.0;
  for (const Slot& slot : slots) {
    alignas(64) double lanes[Lanes];
    _mm512_store_pd(lanes, _mm512_add_pd(slot.Zx, slot.Zy));
    for (double lane : lanes) sum += lane;
  }
  return sum;
}
