#include <immintrin.h>

#include "engine/deep/deep_lanes.h"

namespace {

constexpr int Lanes = 4;
// With no job left, this few busy lanes go back to the one-pixel loop,
// which runs them faster than vectors of idle lanes.
constexpr int FewestBusyLanes = 3;

// Each lane carries, besides its pixel, the orbit's next point and the
// level-1 radius of its next step, fetched a step early so that no load
// waits on the step it feeds.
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

// base[index[i]] in lane i: four loads, fewer micro-operations than a
// gather on the processors at hand.
inline __m256d Loads(const double* base, const int64_t* index) {
  const __m128d low = _mm_loadh_pd(_mm_load_sd(base + index[0]), base + index[1]);
  const __m128d high = _mm_loadh_pd(_mm_load_sd(base + index[2]), base + index[3]);
  return _mm256_set_m128d(high, low);
}

// Lane i gets Z's parts and the skip radius of the row at rows + at[i]:
// two halves of two rows in each of two registers, then their lanes paired.
inline void LoadRows(const double* rows, const int64_t* at, __m256d& zr, __m256d& zi,
                     __m256d& radius2) {
  const double* a = rows + at[0];
  const double* b = rows + at[1];
  const double* c = rows + at[2];
  const double* d = rows + at[3];
  const __m256d ac =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(a)), _mm_loadu_pd(c), 1);
  const __m256d bd =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(b)), _mm_loadu_pd(d), 1);
  const __m256d rac =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(a + DeepLaneRowRadius)),
                           _mm_loadu_pd(c + DeepLaneRowRadius), 1);
  const __m256d rbd =
      _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(b + DeepLaneRowRadius)),
                           _mm_loadu_pd(d + DeepLaneRowRadius), 1);
  zr = _mm256_unpacklo_pd(ac, bd);
  zi = _mm256_unpackhi_pd(ac, bd);
  radius2 = _mm256_unpacklo_pd(rac, rbd);
}

// The squared radius of the shortest skip from m: 0 without a table.
double SkipRadius2(const DeepLaneTables& t, uint32_t m) {
  return t.StepRows != nullptr ? t.StepRows[DeepLaneRowWidth * size_t{m} + DeepLaneRowRadius] : 0.0;
}

// Whether a pixel's next step is a table skip: its shortest run's test.
bool Skips(const DeepLaneTables& t, const DeepLaneJob& job) {
  const double norm = job.Xr * job.Xr + job.Xi * job.Xi;
  return t.StepRows != nullptr && t.Cap - job.N >= t.ShortestSkip && norm < SkipRadius2(t, job.M);
}

// Loads job j into lane i, after the one-pixel loop has taken it through
// any table skips it starts with (the lanes test for a skip only after a
// step); false: it ended there.
bool Fill(const DeepLaneTables& t, DeepLaneJob* jobs, int j, int i, Lane& lane) {
  DeepLaneJob& job = jobs[j];
  while (Skips(t, job)) {
    t.TableSteps(t.Context, &job);
    if (job.End != DeepLaneEnd::Going) return false;
  }
  lane.Xr[i] = job.Xr;
  lane.Xi[i] = job.Xi;
  lane.Dcr[i] = job.Dcr;
  lane.Dci[i] = job.Dci;
  lane.N[i] = static_cast<int64_t>(job.N);
  lane.Skipped[i] = static_cast<int64_t>(job.Skipped);
  lane.M[i] = job.M;
  lane.Zr[i] = t.Zr[job.M];
  lane.Zi[i] = t.Zi[job.M];
  const uint32_t following = job.M < t.Last ? job.M + 1 : job.M;
  lane.Wr[i] = t.Zr[following];
  lane.Wi[i] = t.Zi[following];
  lane.Radius2[i] = SkipRadius2(t, following);
  lane.Busy[i] = -1;
  lane.Job[i] = j;
  return true;
}

void Empty(int i, Lane& lane) {
  lane.Xr[i] = lane.Xi[i] = lane.Dcr[i] = lane.Dci[i] = 0.0;
  lane.Zr[i] = lane.Zi[i] = lane.Wr[i] = lane.Wi[i] = lane.Radius2[i] = 0.0;
  lane.N[i] = lane.Skipped[i] = lane.M[i] = lane.Busy[i] = 0;
  lane.Job[i] = -1;
}

// Gives lane i the next job that does not end in its first table skips, or
// leaves it idle.
void Refill(const DeepLaneTables& t, DeepLaneJob* jobs, int count, int& next, int i, Lane& lane) {
  while (next < count) {
    if (Fill(t, jobs, next++, i, lane)) return;
  }
  Empty(i, lane);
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

// The lanes' pixels in registers.
struct Pack {
  __m256d Xr, Xi, Dcr, Dci, Zr, Zi, Wr, Wi, Radius2;
  __m256i N, Skipped, M, Busy;
  __m256i Escaped, Capped, Restart, Switched;
};

struct Constants {
  __m256d Two, Four, Limit;
  __m256i One, BeforeCap, Last, Rebase;
};

inline Pack LoadPack(const Lane& lane) {
  Pack p;
  p.Xr = _mm256_load_pd(lane.Xr);
  p.Xi = _mm256_load_pd(lane.Xi);
  p.Dcr = _mm256_load_pd(lane.Dcr);
  p.Dci = _mm256_load_pd(lane.Dci);
  p.Zr = _mm256_load_pd(lane.Zr);
  p.Zi = _mm256_load_pd(lane.Zi);
  p.Wr = _mm256_load_pd(lane.Wr);
  p.Wi = _mm256_load_pd(lane.Wi);
  p.Radius2 = _mm256_load_pd(lane.Radius2);
  p.N = _mm256_load_si256(reinterpret_cast<const __m256i*>(lane.N));
  p.Skipped = _mm256_load_si256(reinterpret_cast<const __m256i*>(lane.Skipped));
  p.M = _mm256_load_si256(reinterpret_cast<const __m256i*>(lane.M));
  p.Busy = _mm256_load_si256(reinterpret_cast<const __m256i*>(lane.Busy));
  p.Escaped = p.Capped = p.Restart = p.Switched = _mm256_setzero_si256();
  return p;
}

inline void StorePack(const Pack& p, Lane& lane) {
  _mm256_store_pd(lane.Xr, p.Xr);
  _mm256_store_pd(lane.Xi, p.Xi);
  _mm256_store_pd(lane.Zr, p.Zr);
  _mm256_store_pd(lane.Zi, p.Zi);
  _mm256_store_pd(lane.Wr, p.Wr);
  _mm256_store_pd(lane.Wi, p.Wi);
  _mm256_store_pd(lane.Radius2, p.Radius2);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lane.N), p.N);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lane.Skipped), p.Skipped);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lane.M), p.M);
}

// One perturbation step of each busy lane, then the escape, cap and rebase
// tests in the one-pixel loop's order; the lanes that ended, or whose next
// step is a table skip.
template <bool Table, bool Leave>
inline __attribute__((always_inline)) __m256i Step(const DeepLaneTables& t, const Constants& c,
                                                   Pack& p) {
  const __m256d tr = _mm256_add_pd(_mm256_mul_pd(c.Two, p.Zr), p.Xr);
  const __m256d ti = _mm256_add_pd(_mm256_mul_pd(c.Two, p.Zi), p.Xi);
  const __m256d xr =
      _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(tr, p.Xr), _mm256_mul_pd(ti, p.Xi)), p.Dcr);
  const __m256d xi =
      _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(tr, p.Xi), _mm256_mul_pd(ti, p.Xr)), p.Dci);
  const __m256i m = _mm256_add_epi64(p.M, c.One);
  p.N = _mm256_add_epi64(p.N, c.One);
  // The orbit point and radius of the step after, fetched now by plain
  // loads; each lane's index stays in the rows (one past the orbit's end
  // when m is at it, where the lane rebases), or in the orbit (m at its
  // end), so no load needs a mask.
  alignas(32) int64_t following[Lanes];
  __m256d wr, wi, radius2;
  if (Table) {
    static_assert(DeepLaneRowWidth == 4, "a row's offset is m shifted by 2");
    const __m256i row = _mm256_slli_epi64(_mm256_add_epi64(m, c.One), 2);
    _mm256_store_si256(reinterpret_cast<__m256i*>(following), row);
    LoadRows(t.StepRows, following, wr, wi, radius2);
  } else {
    const __m256i more = _mm256_cmpgt_epi64(c.Last, m);
    _mm256_store_si256(reinterpret_cast<__m256i*>(following), _mm256_sub_epi64(m, more));
    wr = Loads(t.Zr, following);
    wi = Loads(t.Zi, following);
    radius2 = _mm256_setzero_pd();
  }

  const __m256d fr = _mm256_add_pd(p.Wr, xr), fi = _mm256_add_pd(p.Wi, xi);
  const __m256d full = _mm256_add_pd(_mm256_mul_pd(fr, fr), _mm256_mul_pd(fi, fi));
  p.Escaped = AsInt(_mm256_cmp_pd(c.Four, full, _CMP_LT_OQ));
  p.Capped = _mm256_cmpgt_epi64(p.N, c.BeforeCap);
  const __m256d norm = _mm256_add_pd(_mm256_mul_pd(xr, xr), _mm256_mul_pd(xi, xi));
  // A rebase ends the lane's run too, so that no blend puts the rebase
  // test between one step and the next.
  p.Restart =
      _mm256_or_si256(_mm256_cmpeq_epi64(m, c.Last),
                      _mm256_and_si256(c.Rebase, AsInt(_mm256_cmp_pd(full, norm, _CMP_LT_OQ))));
  p.Xr = xr;
  p.Xi = xi;
  p.Zr = p.Wr;
  p.Zi = p.Wi;
  p.Wr = wr;
  p.Wi = wi;
  p.M = m;
  __m256i done = _mm256_or_si256(_mm256_or_si256(p.Escaped, p.Capped), p.Restart);
  if (Leave) {
    p.Switched = AsInt(_mm256_cmp_pd(norm, c.Limit, _CMP_LT_OQ));
    done = _mm256_or_si256(done, p.Switched);
  }
  if (Table) {
    // Whether the skip has room before the cap is left to Fill: near the
    // cap the lane only goes out and comes back.
    done = _mm256_or_si256(done, AsInt(_mm256_cmp_pd(norm, p.Radius2, _CMP_LT_OQ)));
  }
  p.Radius2 = radius2;
  return _mm256_and_si256(done, p.Busy);
}

template <bool Table, bool Leave>
void RunLanes(const DeepLaneTables& t, DeepLaneJob* jobs, int count) {
  Lane lane;
  int next = 0;
  for (int i = 0; i < Lanes; ++i) Refill(t, jobs, count, next, i, lane);
  Constants c;
  c.Two = _mm256_set1_pd(2.0);
  c.Four = _mm256_set1_pd(4.0);
  c.Limit = _mm256_set1_pd(t.Limit);
  c.One = _mm256_set1_epi64x(1);
  c.BeforeCap = _mm256_set1_epi64x(static_cast<int64_t>(t.Cap) - 1);
  c.Last = _mm256_set1_epi64x(t.Last);
  c.Rebase = t.Rebase ? Ones() : _mm256_setzero_si256();

  for (;;) {
    int busyLanes = 0;
    for (int i = 0; i < Lanes; ++i) busyLanes += lane.Busy[i] != 0 ? 1 : 0;
    if (next >= count && busyLanes < FewestBusyLanes) {
      for (int i = 0; i < Lanes; ++i) {
        if (lane.Busy[i] != 0) Store(lane, i, DeepLaneEnd::Going, jobs);
      }
      return;
    }
    Pack pack = LoadPack(lane);
    __m256i done;
    do {
      done = Step<Table, Leave>(t, c, pack);
    } while (None(done));
    StorePack(pack, lane);

    alignas(32) int64_t ended[Lanes], escapes[Lanes], caps[Lanes], restarts[Lanes], switches[Lanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(ended), done);
    _mm256_store_si256(reinterpret_cast<__m256i*>(escapes), pack.Escaped);
    _mm256_store_si256(reinterpret_cast<__m256i*>(caps), pack.Capped);
    _mm256_store_si256(reinterpret_cast<__m256i*>(restarts), pack.Restart);
    _mm256_store_si256(reinterpret_cast<__m256i*>(switches), pack.Switched);
    for (int i = 0; i < Lanes; ++i) {
      if (ended[i] == 0) continue;
      const int j = lane.Job[i];
      if (escapes[i] != 0) {
        Store(lane, i, DeepLaneEnd::Escaped, jobs);
      } else if (caps[i] != 0) {
        Store(lane, i, DeepLaneEnd::Capped, jobs);
      } else if (restarts[i] != 0) {
        // The rebase, as the one-pixel loop does it: delta <- Z_m + delta.
        const double fr = lane.Zr[i] + lane.Xr[i], fi = lane.Zi[i] + lane.Xi[i];
        lane.Xr[i] = fr;
        lane.Xi[i] = fi;
        lane.M[i] = 0;
        if (t.Leave && fr * fr + fi * fi < t.Limit) {
          Store(lane, i, DeepLaneEnd::Switch, jobs);
        } else {
          Store(lane, i, DeepLaneEnd::Going, jobs);
          if (Fill(t, jobs, j, i, lane)) continue;
        }
      } else if (switches[i] != 0) {
        Store(lane, i, DeepLaneEnd::Switch, jobs);
      } else {
        // A table skip next: the same pixel back in its lane after it.
        Store(lane, i, DeepLaneEnd::Going, jobs);
        if (Fill(t, jobs, j, i, lane)) continue;
      }
      Refill(t, jobs, count, next, i, lane);
    }
  }
}

}  // namespace

void RunDeepLanesAvx2(const DeepLaneTables& t, DeepLaneJob* jobs, int count) {
  const bool table = t.StepRows != nullptr;
  if (table && t.Leave)
    RunLanes<true, true>(t, jobs, count);
  else if (table)
    RunLanes<true, false>(t, jobs, count);
  else if (t.Leave)
    RunLanes<false, true>(t, jobs, count);
  else
    RunLanes<false, false>(t, jobs, count);
}
