// Micro-benchmarks of the deep engine: plain per-pixel MPFR iteration on a
// sample of pixels (its time a pixel, times the picture's pixels, is what a
// render without perturbation would cost) against whole perturbation
// renders of the same picture, the pixel loop alone, one pixel at a time
// against the AVX2 and AVX-512 lanes, side by side in one run, the
// tables' build, and a render in coarse-to-fine passes against one pass.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <time.h>

#include <string>
#include <vector>

#include "engine/cpu_features.h"
#include "engine/deep/location/deep_geometry.h"
#include "engine/deep/location/deep_location.h"
#include "engine/deep/numbers/mpfr_number.h"
#include "engine/deep/orbit/mpfr_count.h"
#include "engine/deep/orbit/reference_orbit.h"
#include "engine/deep/picture/deep_render.h"
#include "engine/deep/pixels/deep_pixel.h"
#include "engine/deep/tables/bla_table.h"
#include "engine/deep/tables/quadratic_runs.h"
#include "engine/thread_team.h"
#include "formats/location_file.h"

namespace {

constexpr int PictureSize = 1024;
constexpr int SampleAcross = 8;  // 64 pixels of the 1024 x 1024 picture
constexpr int LoopAcross = 64;   // 4,096 pixels, every 16th of each row and column
constexpr int TilePixels = 256;  // the renderer's tiles

DeepLocation Load(const std::string& name) {
  const std::string path = std::string(ZENTROLUX_LOCATIONS) + "/" + name;
  DeepLocation location;
  const std::string error = ReadDeepLocationFile(path, &location);
  if (!error.empty()) fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
  return location;
}

// The iterations of plain MPFR iteration on a grid of SampleAcross x
// SampleAcross pixels of the full picture, at bits of precision.
uint64_t MpfrSampleIterations(const DeepLocation& location, mpfr_prec_t bits) {
  const int step = PictureSize / SampleAcross;
  uint64_t iterations = 0;
  for (int b = 0; b < SampleAcross; ++b) {
    for (int a = 0; a < SampleAcross; ++a)
      iterations +=
          MpfrPixelCount(location, PictureSize, a * step + step / 2, b * step + step / 2, bits);
  }
  return iterations;
}

// Seconds a pixel, over a grid of pixels of the full picture: at the
// oracle's precision, or (oracleBits false) at the reference orbit's, the
// least a plain renderer could use.
void BM_MpfrPixel(benchmark::State& state, const char* name, bool oracleBits) {
  const DeepLocation location = Load(name);
  const mpfr_prec_t bits =
      oracleBits ? MpfrCountBits(location, PictureSize) : DeepPrecisionBits(location, PictureSize);
  uint64_t iterations = 0;
  for (auto _ : state) iterations += MpfrSampleIterations(location, bits);
  state.SetItemsProcessed(state.iterations() * SampleAcross * SampleAcross);
  state.counters["pixel_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * SampleAcross * SampleAcross),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["picture_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * SampleAcross * SampleAcross) /
                             (static_cast<double>(PictureSize) * PictureSize),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["iterations_a_pixel"] =
      static_cast<double>(iterations) / (state.iterations() * SampleAcross * SampleAcross);
}

// A whole picture by perturbation, on every core.
void BM_DeepRender(benchmark::State& state, const char* name) {
  const DeepLocation location = Load(name);
  DeepRenderOptions options;
  options.Size = PictureSize;
  uint64_t sum = 0;
  for (auto _ : state) sum += RenderDeep(location, options).CountSum;
  benchmark::DoNotOptimize(sum);
}

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Plain per-pixel MPFR at the reference's precision against the deep render,
// side by side in CPU seconds, so that the machine's other work and its
// number of cores cancel out: each round times the 64 MPFR pixels, then one
// render on every core; the counters keep the best round of each.
void BM_DeepAgainstMpfr(benchmark::State& state, const char* name) {
  const DeepLocation location = Load(name);
  const mpfr_prec_t bits = DeepPrecisionBits(location, PictureSize);
  DeepRenderOptions options;
  options.Size = PictureSize;
  double bestPixel = 1e300, bestRender = 1e300;
  uint64_t sum = 0;
  for (auto _ : state) {
    const double start = ProcessCpuSeconds();
    sum += MpfrSampleIterations(location, bits);
    const double mpfrDone = ProcessCpuSeconds();
    sum += RenderDeep(location, options).CountSum;
    const double renderDone = ProcessCpuSeconds();
    const double pixel = (mpfrDone - start) / (SampleAcross * SampleAcross);
    if (pixel < bestPixel) bestPixel = pixel;
    if (renderDone - mpfrDone < bestRender) bestRender = renderDone - mpfrDone;
  }
  benchmark::DoNotOptimize(sum);
  const double plainPicture = bestPixel * PictureSize * PictureSize;
  state.counters["mpfr_picture_cpu_s"] = plainPicture;
  state.counters["deep_cpu_s"] = bestRender;
  state.counters["times_faster"] = plainPicture / bestRender;
}

// A render in passes from coarse to fine (firstStride, as the window's)
// against a single pass, side by side in wall seconds on every core: each
// round renders both, in turns first, with the reference and table made
// anew; the counters keep the best round of each.
void BM_DeepPasses(benchmark::State& state, const char* name, int firstStride) {
  const DeepLocation location = Load(name);
  DeepRenderOptions single;
  single.Size = PictureSize;
  DeepRenderOptions passes = single;
  passes.FirstStride = firstStride;
  double bestSingle = 1e300, bestPasses = 1e300, bestSinglePixels = 1e300, bestPassesPixels = 1e300;
  uint64_t sums[2] = {};
  int round = 0;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool inPasses = (turn + round) % 2 == 1;
      const DeepPicture picture = RenderDeep(location, inPasses ? passes : single);
      sums[inPasses ? 1 : 0] = picture.CountSum;
      double& best = inPasses ? bestPasses : bestSingle;
      double& bestPixels = inPasses ? bestPassesPixels : bestSinglePixels;
      if (picture.TotalSeconds < best) best = picture.TotalSeconds;
      if (picture.PixelSeconds < bestPixels) bestPixels = picture.PixelSeconds;
    }
    ++round;
  }
  if (sums[0] != sums[1]) state.SkipWithError("the passes' counts differ from the single pass's");
  state.counters["single_s"] = bestSingle;
  state.counters["passes_s"] = bestPasses;
  state.counters["passes_over_single"] = bestPasses / bestSingle;
  state.counters["pixels_passes_over_single"] = bestPassesPixels / bestSinglePixels;
}

// The orbit of the location's centre, at the full picture's precision.
ReferenceOrbit CentreOrbit(const DeepLocation& location) {
  MpfrNumber cr(DeepPrecisionBits(location, PictureSize));
  MpfrNumber ci(DeepPrecisionBits(location, PictureSize));
  mpfr_set_str(cr, location.Real.c_str(), 10, MPFR_RNDN);
  mpfr_set_str(ci, location.Imag.c_str(), 10, MPFR_RNDN);
  return ComputeReferenceOrbit(cr, ci, location.Iterations, {});
}

// The largest |dc| the full picture's tables serve: past its corners.
FloatExp PictureLargestDc(const DeepLocation& location) {
  return DeepPixelSpacing(location, PictureSize) * ToFloatExp(static_cast<double>(PictureSize)) *
         ToFloatExp(1.5);
}

// The pixel loop on a grid of the picture's pixels, in tiles, around the
// centre's orbit, on one thread: one pixel at a time, or in the lanes
// named, where the processor has them.
void BM_DeepPixels(benchmark::State& state, const char* name, DeepLanes lanes) {
  const CpuFeatures cpu = ReadCpuFeatures();
  if ((lanes == DeepLanes::Avx2 && !cpu.Avx2) || (lanes == DeepLanes::Avx512 && !cpu.Avx512)) {
    state.SkipWithError("no AVX2");
    return;
  }
  const DeepLocation location = Load(name);
  const ReferenceOrbit orbit = CentreOrbit(location);
  const FloatExp spacing = DeepPixelSpacing(location, PictureSize);
  const BlaTables tables = BuildBlaTables(orbit, PictureLargestDc(location));
  const DeepPixelSetup setup = MakeDeepPixelSetup(
      orbit, &tables, location.Iterations, DeepViewNeedsFloatExp(location, PictureSize), lanes);
  const int step = PictureSize / LoopAcross;
  std::vector<FloatExp> dcr, dci;
  for (int b = 0; b < LoopAcross; ++b) {
    for (int a = 0; a < LoopAcross; ++a) {
      dcr.push_back(ToFloatExp(DeepPixelOffset(a * step + step / 2, PictureSize)) * spacing);
      dci.push_back(-(ToFloatExp(DeepPixelOffset(b * step + step / 2, PictureSize)) * spacing));
    }
  }
  std::vector<DeepPixelOutcome> outcomes(dcr.size());
  uint64_t sum = 0;
  for (auto _ : state) {
    for (size_t first = 0; first < dcr.size(); first += TilePixels)
      IterateDeepPixels(setup, &dcr[first], &dci[first], TilePixels, &outcomes[first]);
    for (const DeepPixelOutcome& outcome : outcomes) sum += outcome.Count;
  }
  benchmark::DoNotOptimize(sum);
  state.counters["count_sum"] = static_cast<double>(sum / state.iterations());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(dcr.size()));
}

// The pixel loop on the same grid in the fastest lanes, with the error
// bound of an exact render carried (the pixels in doubt noted and going
// on, so that both do the same steps) and without, alternating, on one
// thread: the best CPU time of each and what the bound adds.
void BM_DeepBoundCost(benchmark::State& state, const char* name) {
  const DeepLocation location = Load(name);
  const ReferenceOrbit orbit = CentreOrbit(location);
  const FloatExp spacing = DeepPixelSpacing(location, PictureSize);
  const BlaTables tables = BuildBlaTables(orbit, PictureLargestDc(location));
  const DeepPixelSetup plain = MakeDeepPixelSetup(orbit, &tables, location.Iterations,
                                                  DeepViewNeedsFloatExp(location, PictureSize),
                                                  FastestDeepLanes(ReadCpuFeatures()));
  DeepPixelSetup bound = plain;
  bound.CarryBound = true;
  const int step = PictureSize / LoopAcross;
  std::vector<FloatExp> dcr, dci;
  for (int b = 0; b < LoopAcross; ++b) {
    for (int a = 0; a < LoopAcross; ++a) {
      dcr.push_back(ToFloatExp(DeepPixelOffset(a * step + step / 2, PictureSize)) * spacing);
      dci.push_back(-(ToFloatExp(DeepPixelOffset(b * step + step / 2, PictureSize)) * spacing));
    }
  }
  std::vector<DeepPixelOutcome> outcomes(dcr.size());
  const auto pass = [&](const DeepPixelSetup& setup, uint64_t* doubtful) {
    const double start = ProcessCpuSeconds();
    for (size_t first = 0; first < dcr.size(); first += TilePixels)
      IterateDeepPixels(setup, &dcr[first], &dci[first], TilePixels, &outcomes[first]);
    const double seconds = ProcessCpuSeconds() - start;
    for (const DeepPixelOutcome& outcome : outcomes) *doubtful += outcome.Doubtful ? 1 : 0;
    return seconds;
  };
  double bestPlain = 1e300, bestBound = 1e300;
  uint64_t doubtful = 0, none = 0;
  for (auto _ : state) {
    const double withoutBound = pass(plain, &none);
    const double withBound = pass(bound, &doubtful);
    if (withoutBound < bestPlain) bestPlain = withoutBound;
    if (withBound < bestBound) bestBound = withBound;
  }
  state.counters["plain_ms"] = bestPlain * 1e3;
  state.counters["bound_ms"] = bestBound * 1e3;
  state.counters["bound_cost_percent"] = (bestBound / bestPlain - 1.0) * 100.0;
  state.counters["doubtful"] = static_cast<double>(doubtful / state.iterations());
}

// The tables of a location's orbit on one thread: those its picture needs
// (the FloatExp table only past the doubles' range), and the second-order
// runs alone.
void BM_Tables(benchmark::State& state, const char* name, bool quadraticOnly) {
  const DeepLocation location = Load(name);
  const ReferenceOrbit orbit = CentreOrbit(location);
  const FloatExp largestDc = PictureLargestDc(location);
  for (auto _ : state) {
    if (quadraticOnly) {
      ThreadTeam team;
      const QuadraticRuns runs = BuildQuadraticRuns(orbit, largestDc, team);
      benchmark::DoNotOptimize(runs.Runs.data());
    } else {
      const BlaParts parts{DeepViewNeedsFloatExp(location, PictureSize), true};
      const BlaTables tables = BuildBlaTables(orbit, largestDc, 0, {}, parts);
      benchmark::DoNotOptimize(tables.Narrow.Levels.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(orbit.Last));
}

BENCHMARK_CAPTURE(BM_Tables, all_1e50, "1e50.toml", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tables, quadratic_1e50, "1e50.toml", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tables, all_4e533, "4e533.toml", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tables, quadratic_4e533, "4e533.toml", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MpfrPixel, at_1e50_oracle_bits, "1e50.toml", true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_MpfrPixel, at_1e50_reference_bits, "1e50.toml", false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_DeepRender, at_1e50, "1e50.toml")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_DeepAgainstMpfr, at_1e50, "1e50.toml")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(8);
// The whole-picture benchmarks' views, each run this many times (the
// best of them is the figure), and the lanes the pixel loop is timed in.
struct ViewRuns {
  const char* Name;
  const char* File;
  int Iterations;
};
constexpr int PassesFirstStride = 16;
constexpr ViewRuns PassesViews[] = {
    {"at_1e14", "1e14.toml", 9}, {"at_5e113", "5e113.toml", 5}, {"at_5e227", "5e227.toml", 3}};
constexpr ViewRuns BoundCostViews[] = {{"at_1e14", "1e14.toml", 6},
                                       {"at_5e113", "5e113.toml", 6},
                                       {"at_1e50", "1e50.toml", 6},
                                       {"at_4e533", "4e533.toml", 6},
                                       {"at_5e227", "5e227.toml", 6}};
constexpr const char* PixelsViews[] = {"1e14", "5e113", "1e50", "4e533"};
struct NamedLanes {
  const char* Name;
  DeepLanes Lanes;
};
constexpr NamedLanes PixelsLanes[] = {
    {"one_at_a_time", DeepLanes::None}, {"avx2", DeepLanes::Avx2}, {"avx512", DeepLanes::Avx512}};

void RegisterViewBenchmarks() {
  for (const ViewRuns& v : PassesViews)
    benchmark::RegisterBenchmark((std::string("BM_DeepPasses/") + v.Name).c_str(), BM_DeepPasses,
                                 v.File, PassesFirstStride)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(v.Iterations);
  for (const ViewRuns& v : BoundCostViews)
    benchmark::RegisterBenchmark((std::string("BM_DeepBoundCost/") + v.Name).c_str(),
                                 BM_DeepBoundCost, v.File)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(v.Iterations);
  for (const char* view : PixelsViews)
    for (const NamedLanes& l : PixelsLanes)
      benchmark::RegisterBenchmark((std::string("BM_DeepPixels/") + l.Name + "_" + view).c_str(),
                                   [view, l](benchmark::State& state) {
                                     BM_DeepPixels(state, (std::string(view) + ".toml").c_str(),
                                                   l.Lanes);
                                   })
          ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  RegisterViewBenchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
