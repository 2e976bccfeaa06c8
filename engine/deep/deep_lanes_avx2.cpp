#include <immintrin.h>

#include "engine/deep/deep_lanes.h"

namespace {

constexpr int Lanes = 4;
// An entry's doubles: A, B and the squared radius.
constexpr int EntryDoubles = 5;
constexpr int RadiusAt = 4;
// With no job left, a single busy lane goes back to the one-pixel loop,
// which runs it faster than a vector of idle lanes.
constexpr int FewestBusyLanes = 2;

// Each lane carries, besides its pixel, the orbit's next point and the
// level-1 radius of its next table test, fetched a step early so that no
// gather waits on the step it feeds.
struct Lane {
  alignas(32) double Xr[Lanes], Xi[Lanes], Dcr[Lanes], Dci[Lanes];
  alignas(32) double Zr[Lanes], Zi[Lanes], Wr[Lanes], Wi[Lanes], Radius2[Lanes];
  alignas(32) int64_t N[Lanes], Skipped[Lanes], M[Lanes], Busy[Lanes];
  int Job[Lanes];
};

inline __m256i Ones() { return _mm256_set1_epi64x(-1); }

inline bool None(__m256i mask) { return _mm256_testz_si256(mask, mask) != 0; }

inline __m256d AsDouble(__m256i mask) { return _mm256_castsi256_pd(mask); }
inline __m256i AsInt(__m256d mask) { return _mm256_castpd_si256(mask); }

inline __m256d Pick(__m256d no, __m256d yes, __m256i mask) {
  return _mm256_blendv_pd(no, yes, AsDouble(mask));
}
inline __m256i Pick(__m256i no, __m256i yes, __m256i mask) {
  return _mm256_castpd_si256(
      _mm256_blendv_pd(_mm256_castsi256_pd(no), _mm256_castsi256_pd(yes), AsDouble(mask)));
}

inline __m256d Gather(const double* base, __m256i index, __m256i mask) {
  return _mm256_mask_i64gather_pd(_mm256_setzero_pd(), base, index, AsDouble(mask), 8);
}

inline __m256i TimesEntry(__m256i j) { return _mm256_add_epi64(_mm256_slli_epi64(j, 2), j); }

// Byte offsets, from one base, of the start of each level's entries.
struct LevelOffsets {
  alignas(32) int64_t Bytes[DeepTableMostLevels];
};

// The level-1 radius a pixel at m tests next; 0 (never valid) where none.
double LevelOneRadius2(const DeepLaneTables& t, uint32_t m) {
  if (t.Levels < 2 || (m & 1) == 0) return 0.0;
  const int64_t j = (m - 1) >> 1;
  return j < t.Sizes[1] ? t.Entries[1][j * EntryDoubles + RadiusAt] : 0.0;
}

// Loads job j into lane i.
void Fill(const DeepLaneTables& t, const DeepLaneJob* jobs, int j, int i, Lane& lane) {
  const DeepLaneJob& job = jobs[j];
  lane.Xr[i] = job.Xr;
  lane.Xi[i] = job.Xi;
  lane.Dcr[i] = job.Dcr;
  lane.Dci[i] = job.Dci;
  lane.N[i] = static_cast<int64_t>(job.N);
  lane.Skipped[i] = static_cast<int64_t>(job.Skipped);
  lane.M[i] = job.M;
  lane.Zr[i] = t.Zr[job.M];
  lane.Zi[i] = t.Zi[job.M];
  lane.Wr[i] = job.M < t.Last ? t.Zr[job.M + 1] : 0.0;
  lane.Wi[i] = job.M < t.Last ? t.Zi[job.M + 1] : 0.0;
  lane.Radius2[i] = LevelOneRadius2(t, job.M);
  lane.Busy[i] = -1;
  lane.Job[i] = j;
}

void Empty(int i, Lane& lane) {
  lane.Xr[i] = lane.Xi[i] = lane.Dcr[i] = lane.Dci[i] = 0.0;
  lane.Zr[i] = lane.Zi[i] = lane.Wr[i] = lane.Wi[i] = lane.Radius2[i] = 0.0;
  lane.N[i] = lane.Skipped[i] = lane.M[i] = lane.Busy[i] = 0;
  lane.Job[i] = -1;
}

void Store(const Lane& lane, int i, DeepLaneEnd end, DeepLaneJob* jobs) {
  DeepLaneJob& job = jobs[lane.Job[i]];
  job.Xr = lane.Xr[i];
  job.Xi = lane.Xi[i];
  job.N = static_cast<uint64_t>(lane.N[i]);
  job.Skipped = static_cast<uint64_t>(lane.Skipped[i]);
  job.M = static_cast<uint32_t>(lane.M[i]);
  job.End = end;
}

}  // namespace

void RunDeepLanesAvx2(const DeepLaneTables& t, DeepLaneJob* jobs, int count) {
  Lane lane;
  int next = 0;
  for (int i = 0; i < Lanes; ++i) {
    if (next < count)
      Fill(t, jobs, next++, i, lane);
    else
      Empty(i, lane);
  }
  LevelOffsets offsets;
  // Any real address serves as the base where there is no table.
  const char* origin = reinterpret_cast<const char*>(t.Levels > 0 ? t.Entries[0] : t.Zr);
  for (int k = 0; k < t.Levels; ++k)
    offsets.Bytes[k] = static_cast<int64_t>(reinterpret_cast<uintptr_t>(t.Entries[k]) -
                                            reinterpret_cast<uintptr_t>(origin));
  const double* entryAr = reinterpret_cast<const double*>(origin);
  const bool table = t.Levels > 1;
  const double* radius1 = table ? t.Entries[1] + RadiusAt : t.Zr;

  const __m256d two = _mm256_set1_pd(2.0), four = _mm256_set1_pd(4.0);
  const __m256d limit = _mm256_set1_pd(t.Limit);
  const __m256d zr0 = _mm256_set1_pd(t.Zr[0]), zi0 = _mm256_set1_pd(t.Zi[0]);
  const __m256d zr1 = _mm256_set1_pd(t.Last > 0 ? t.Zr[1] : 0.0);
  const __m256d zi1 = _mm256_set1_pd(t.Last > 0 ? t.Zi[1] : 0.0);
  const __m256i one = _mm256_set1_epi64x(1), two64 = _mm256_set1_epi64x(2);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i cap = _mm256_set1_epi64x(static_cast<int64_t>(t.Cap));
  const __m256i last = _mm256_set1_epi64x(t.Last);
  const __m256i size1 = _mm256_set1_epi64x(table ? t.Sizes[1] : 0);
  const __m256i rebase = t.Rebase ? Ones() : zero;

  for (;;) {
    int busyLanes = 0;
    for (int i = 0; i < Lanes; ++i) busyLanes += lane.Busy[i] != 0 ? 1 : 0;
    if (next >= count && busyLanes < FewestBusyLanes) {
      for (int i = 0; i < Lanes; ++i) {
        if (lane.Busy[i] != 0) Store(lane, i, DeepLaneEnd::Going, jobs);
      }
      return;
    }
    __m256d xr = _mm256_load_pd(lane.Xr), xi = _mm256_load_pd(lane.Xi);
    const __m256d dcr = _mm256_load_pd(lane.Dcr), dci = _mm256_load_pd(lane.Dci);
    __m256d zr = _mm256_load_pd(lane.Zr), zi = _mm256_load_pd(lane.Zi);
    __m256d wr = _mm256_load_pd(lane.Wr), wi = _mm256_load_pd(lane.Wi);
    __m256d radius2 = _mm256_load_pd(lane.Radius2);
    __m256i n = _mm256_load_si256(reinterpret_cast<const __m256i*>(lane.N));
    __m256i skipped = _mm256_load_si256(reinterpret_cast<const __m256i*>(lane.Skipped));
    __m256i m = _mm256_load_si256(reinterpret_cast<const __m256i*>(lane.M));
    const __m256i busy = _mm256_load_si256(reinterpret_cast<const __m256i*>(lane.Busy));
    __m256d norm = _mm256_add_pd(_mm256_mul_pd(xr, xr), _mm256_mul_pd(xi, xi));
    __m256i done, escaped, capped;
    for (;;) {
      const __m256d tr = _mm256_add_pd(_mm256_mul_pd(two, zr), xr);
      const __m256d ti = _mm256_add_pd(_mm256_mul_pd(two, zi), xi);
      __m256d nr =
          _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(tr, xr), _mm256_mul_pd(ti, xi)), dcr);
      __m256d ni =
          _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(tr, xi), _mm256_mul_pd(ti, xr)), dci);
      __m256d ar = wr, ai = wi;  // the orbit after the step
      __m256i length = one;
      // The table at odd m: level 1 from the carried radius (0 where it
      // has no entry or m is even), then up while every level is valid.
      __m256i skip = zero;
      if (table) {
        const __m256i left = _mm256_sub_epi64(cap, n);
        skip = _mm256_andnot_si256(_mm256_cmpgt_epi64(two64, left), busy);
        skip = _mm256_and_si256(skip, AsInt(_mm256_cmp_pd(norm, radius2, _CMP_LT_OQ)));
      }
      if (!None(skip)) {
        const __m256i start = _mm256_sub_epi64(m, one);
        const __m256i left = _mm256_sub_epi64(cap, n);
        __m256i level = _mm256_and_si256(skip, one);
        __m256i ok = skip;
        for (int up = 2; up < t.Levels; ++up) {
          const int64_t run = int64_t{1} << up;
          const __m256i j = _mm256_srli_epi64(start, up);
          ok = _mm256_and_si256(
              ok, _mm256_cmpeq_epi64(_mm256_and_si256(start, _mm256_set1_epi64x(run - 1)), zero));
          ok = _mm256_andnot_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(run), left), ok);
          ok = _mm256_and_si256(ok, _mm256_cmpgt_epi64(_mm256_set1_epi64x(t.Sizes[up]), j));
          if (None(ok)) break;
          const __m256d r2 = Gather(t.Entries[up] + RadiusAt, TimesEntry(j), ok);
          ok = _mm256_and_si256(ok, AsInt(_mm256_cmp_pd(norm, r2, _CMP_LT_OQ)));
          level = Pick(level, _mm256_set1_epi64x(up), ok);
        }
        const __m256i j = _mm256_srlv_epi64(start, level);
        const __m256i base = _mm256_mask_i64gather_epi64(
            zero, reinterpret_cast<const long long*>(offsets.Bytes), level, skip, 8);
        const __m256i at = _mm256_add_epi64(base, _mm256_slli_epi64(TimesEntry(j), 3));
        const auto load = [&](int k) {
          return _mm256_mask_i64gather_pd(_mm256_setzero_pd(), entryAr + k, at, AsDouble(skip),
                                          1);
        };
        const __m256d er = load(0), ei = load(1), br = load(2), bi = load(3);
        const __m256d sr =
            _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(er, xr), _mm256_mul_pd(ei, xi)),
                          _mm256_sub_pd(_mm256_mul_pd(br, dcr), _mm256_mul_pd(bi, dci)));
        const __m256d si =
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(er, xi), _mm256_mul_pd(ei, xr)),
                          _mm256_add_pd(_mm256_mul_pd(br, dci), _mm256_mul_pd(bi, dcr)));
        nr = Pick(nr, sr, skip);
        ni = Pick(ni, si, skip);
        length = Pick(one, _mm256_sllv_epi64(one, level), skip);
        skipped = _mm256_add_epi64(skipped, _mm256_and_si256(length, skip));
        const __m256i after = _mm256_add_epi64(m, length);
        ar = Pick(ar, Gather(t.Zr, after, skip), skip);
        ai = Pick(ai, Gather(t.Zi, after, skip), skip);
      }
      xr = nr;
      xi = ni;
      m = _mm256_add_epi64(m, length);
      n = _mm256_add_epi64(n, length);
      // Fetched for the next step, whether or not this one rebases.
      const __m256i more = _mm256_and_si256(busy, _mm256_cmpgt_epi64(last, m));
      const __m256i following = _mm256_add_epi64(m, one);
      wr = Gather(t.Zr, following, more);
      wi = Gather(t.Zi, following, more);
      if (table) {
        const __m256i j = _mm256_srli_epi64(_mm256_sub_epi64(m, one), 1);
        const __m256i test = _mm256_and_si256(
            _mm256_and_si256(busy, _mm256_cmpeq_epi64(_mm256_and_si256(m, one), one)),
            _mm256_cmpgt_epi64(size1, j));
        radius2 = Gather(radius1, TimesEntry(j), test);
      }

      const __m256d fr = _mm256_add_pd(ar, xr), fi = _mm256_add_pd(ai, xi);
      const __m256d full = _mm256_add_pd(_mm256_mul_pd(fr, fr), _mm256_mul_pd(fi, fi));
      escaped = AsInt(_mm256_cmp_pd(four, full, _CMP_LT_OQ));
      capped = _mm256_andnot_si256(_mm256_cmpgt_epi64(cap, n), Ones());
      norm = _mm256_add_pd(_mm256_mul_pd(xr, xr), _mm256_mul_pd(xi, xi));
      const __m256i restart =
          _mm256_or_si256(_mm256_cmpeq_epi64(m, last),
                          _mm256_and_si256(rebase, AsInt(_mm256_cmp_pd(full, norm, _CMP_LT_OQ))));
      xr = Pick(xr, fr, restart);
      xi = Pick(xi, fi, restart);
      norm = Pick(norm, full, restart);
      zr = Pick(ar, zr0, restart);
      zi = Pick(ai, zi0, restart);
      wr = Pick(wr, zr1, restart);
      wi = Pick(wi, zi1, restart);
      radius2 = _mm256_andnot_pd(AsDouble(restart), radius2);
      m = _mm256_andnot_si256(restart, m);
      done = _mm256_or_si256(escaped, capped);
      if (t.Leave) done = _mm256_or_si256(done, AsInt(_mm256_cmp_pd(norm, limit, _CMP_LT_OQ)));
      done = _mm256_and_si256(done, busy);
      if (!None(done)) break;
    }

    _mm256_store_pd(lane.Xr, xr);
    _mm256_store_pd(lane.Xi, xi);
    _mm256_store_pd(lane.Zr, zr);
    _mm256_store_pd(lane.Zi, zi);
    _mm256_store_pd(lane.Wr, wr);
    _mm256_store_pd(lane.Wi, wi);
    _mm256_store_pd(lane.Radius2, radius2);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lane.N), n);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lane.Skipped), skipped);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lane.M), m);
    alignas(32) int64_t ended[Lanes], escapes[Lanes], caps[Lanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(ended), done);
    _mm256_store_si256(reinterpret_cast<__m256i*>(escapes), escaped);
    _mm256_store_si256(reinterpret_cast<__m256i*>(caps), capped);
    for (int i = 0; i < Lanes; ++i) {
      if (ended[i] == 0) continue;
      const DeepLaneEnd end = escapes[i] != 0 ? DeepLaneEnd::Escaped
                              : caps[i] != 0  ? DeepLaneEnd::Capped
                                              : DeepLaneEnd::Switch;
      Store(lane, i, end, jobs);
      if (next < count)
        Fill(t, jobs, next++, i, lane);
      else
        Empty(i, lane);
    }
  }
}
