// The only file built with -mavx. It includes nothing but intrinsics and
// plain-data headers, so no AVX-encoded copy of a shared inline function can
// leak into code that runs on processors without AVX.
#include <immintrin.h>
#include <stdint.h>

#include "engine/colour_ramp_word.h"
#include "engine/kernel.h"

namespace {

// Lanes hold columns right to left: lane 3 is the group's leftmost column.
// Counts accumulate per lane as doubles (exact up to 255): each passed test
// adds one, so a lane that fails test k holds k, and a lane that passes all
// 255 tests holds 255.
inline __m256d CountGroup(__m256d cx, __m256d cy) {
  const __m256d limit = _mm256_set1_pd(EscapeLimit);
  const __m256d one = _mm256_set1_pd(1.0);
  __m256d zx = cx;
  __m256d zy = cy;
  __m256d active = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  __m256d counts = _mm256_setzero_pd();
  for (int k = 0; k < MaxIterations; ++k) {
    const __m256d xx = _mm256_mul_pd(zx, zx);
    const __m256d yy = _mm256_mul_pd(zy, zy);
    const __m256d m = _mm256_add_pd(xx, yy);
    active = _mm256_and_pd(active, _mm256_cmp_pd(m, limit, _CMP_LT_OQ));  // NaN escapes
    if (_mm256_movemask_pd(active) == 0) break;
    counts = _mm256_add_pd(counts, _mm256_and_pd(active, one));
    const __m256d t = _mm256_mul_pd(zy, zx);
    zy = _mm256_add_pd(_mm256_add_pd(t, t), cy);
    zx = _mm256_add_pd(_mm256_sub_pd(xx, yy), cx);
  }
  return counts;
}

}  // namespace

int64_t ComputeBandAvx(int band, const ViewSnapshot& view, PixelWord* pixels) {
  const __m256d stepX = _mm256_set1_pd(view.StepX);
  const __m256d stepY = _mm256_set1_pd(view.StepY);
  const double startY = (static_cast<double>(BandRows * band) * view.StepY) + view.TopEdge;
  __m256d cy = _mm256_set1_pd(startY);
  PixelWord* out = pixels + static_cast<int64_t>(band) * PixelsPerBand;
  int64_t sum = 0;
  for (int row = 0; row < BandRows; ++row) {
    cy = _mm256_add_pd(cy, stepY);
    const double x1 = view.LeftEdge + view.StepX;
    const double x2 = x1 + view.StepX;
    const double x3 = x2 + view.StepX;
    __m256d cx = _mm256_set_pd(view.LeftEdge, x1, x2, x3);  // lane 3 first
    for (int group = 0; group < PictureSize / 4; ++group) {
      cx = _mm256_add_pd(cx, stepX);
      const __m128i counts = _mm256_cvtpd_epi32(CountGroup(cx, cy));
      alignas(16) int32_t lane[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lane), counts);
      for (int i = 3; i >= 0; --i) {  // left to right is lane 3 down to lane 0
        const uint32_t count = static_cast<uint32_t>(lane[i]);
        sum += count;
        *out++ = ColourRampWord(count);
      }
      // Three single steps, not one step of 3 x StepX: each lane walks the
      // same chain of additions as the scalar path.
      cx = _mm256_add_pd(cx, stepX);
      cx = _mm256_add_pd(cx, stepX);
      cx = _mm256_add_pd(cx, stepX);
    }
  }
  return sum;
}

double AvxIterationChain(int64_t iterations) {
  const __m256d limit = _mm256_set1_pd(EscapeLimit);
  const __m256d cx = _mm256_set_pd(-0.5, -0.25, 0.0, 0.125);  // points that never escape
  const __m256d cy = _mm256_set1_pd(0.125);
  __m256d zx = cx;
  __m256d zy = cy;
  int escaped = 0;
  for (int64_t k = 0; k < iterations; ++k) {
    const __m256d xx = _mm256_mul_pd(zx, zx);
    const __m256d yy = _mm256_mul_pd(zy, zy);
    const __m256d m = _mm256_add_pd(xx, yy);
    escaped |= _mm256_movemask_pd(_mm256_cmp_pd(m, limit, _CMP_NLT_UQ));
    if (escaped == 0xF) break;
    const __m256d t = _mm256_mul_pd(zy, zx);
    zy = _mm256_add_pd(_mm256_add_pd(t, t), cy);
    zx = _mm256_add_pd(_mm256_sub_pd(xx, yy), cx);
  }
  double lanes[4];
  _mm256_storeu_pd(lanes, _mm256_add_pd(zx, zy));
  return lanes[0] + lanes[1] + lanes[2] + lanes[3] + escaped;
}
