#include "engine/deep/picture/deep_render.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "engine/clock.h"
#include "engine/deep/location/deep_geometry.h"
#include "engine/deep/location/deep_samples.h"
#include "engine/deep/numbers/mpfr_number.h"
#include "engine/deep/orbit/mpfr_count.h"
#include "engine/deep/orbit/mpfr_orbit.h"
#include "engine/deep/orbit/reference_orbit.h"
#include "engine/deep/pixels/deep_pixel.h"
#include "engine/deep/pixels/deep_redo.h"
#include "engine/deep/pixels/deep_redo_mpfr.h"
#include "engine/deep/tables/bla_table.h"

namespace {

// Pixel spacings below 2^-480 start their pixels in FloatExp numbers: a
// delta's square would come near the bottom of the double range.
constexpr int64_t FloatExpSpacingExponent = -480;
// Below this pixel spacing the lo parts of double-double deltas would leave
// the normal doubles: pixels in doubt go straight to MPFR.
constexpr int64_t DoubleDoubleSpacingExponent = -880;
// Where the centre's orbit escapes early, the grid point of the highest
// count, from this many across, becomes the reference: the table then skips
// along a long orbit.
constexpr int ReferenceSearchAcross = 32;
constexpr int ReferenceSearchRounds = 3;
// The search's table serves only its grid: one dense level and no
// second-order runs, quick to build.
constexpr int ReferenceSearchDenseLevels = 1;
constexpr auto ProgressInterval = std::chrono::milliseconds(100);
// An orbit may stop at a return of the view's period where the pixels that
// still follow it there lie within this share of the picture's width.
constexpr double ReturnShadowWidths = 0.25;
// A zoom step tries a fresh orbit to a return this many periods at most
// before it keeps the orbit it has: its first tiles wait for the try.
constexpr uint32_t StepReturnPeriods = 8;

// A pass of the picture's pixels: those at multiples of Stride along the
// rows and down the columns, less those at multiples of 2 Stride where
// Refines, in tiles of DeepTileSize Stride pixels across.
struct PassTiles {
  int Stride = 1;
  bool Refines = false;
  int Across = 0;  // tiles along a row
  int Tiles = 0;
  std::atomic<int> Next{0}, Done{0};
  bool Finished = false;  // under PixelWork::Lock

  PassTiles() = default;
  PassTiles(const PassTiles& other)
      : Stride(other.Stride), Refines(other.Refines), Across(other.Across), Tiles(other.Tiles) {}
};

struct PixelWork {
  const DeepPixelSetup* Setup;
  // The doubtful pixels are computed again by plain iteration of their
  // own points at these bits.
  const DeepLocation* Location;
  mpfr_prec_t RedoBits;
  bool Exact;
  std::vector<uint32_t>* DoubtfulAt;  // null: not listed; under Lock
  // First in double-double perturbation against the reference (not for
  // the deepest pictures), its orbit and runs made for the first such
  // pixel, the runs for pixels with |dc| up to RunsReach.
  bool DoubleDouble = false;
  const DeepReferencePin* Reference = nullptr;
  uint32_t ReferenceLast = 0;
  double RunsReach = 0.0;
  std::once_flag OrbitMade;
  DoubleDoubleOrbit Orbit;
  DoubleDoubleRuns Runs;
  // Then in MPFR perturbation, its orbit made for the first pixel that
  // double-double leaves in doubt.
  std::once_flag MpfrOrbitMade;
  MpfrOrbit KeptMpfrOrbit;
  const DeepProgress* Progress;  // its cancel flag
  DeepTileSink Sink;
  DeepPassSink PassSink;
  FloatExp Spacing;
  DeepViewMap Map;
  double ReferenceP, ReferenceR;  // the reference's offsets in pixel spacings
  int Size;
  std::vector<PassTiles> Passes;  // coarse to fine
  int Tiles;                      // of all passes
  uint32_t* Counts;
  float* Fractions;
  float* DistanceX;  // null: no distances
  float* DistanceY;
  int Samples;  // the samples after the first go to the Sample vectors
  uint32_t* SampleCounts;
  float* SampleFractions;
  float* SampleDistanceX;  // null: no distances
  float* SampleDistanceY;
  std::atomic<int> TilesDone{0};  // of all passes
  std::atomic<uint64_t> CountSum{0};
  std::atomic<uint64_t> Skipped{0};
  std::atomic<uint64_t> Cycled{0};
  std::atomic<uint64_t> Doubtful{0}, Redone{0}, RedoneInMpfrPerturbation{0}, RedoneInMpfr{0};
  std::mutex Lock;
  std::condition_variable Changed;
  int WorkersLeft = 0;    // under Lock
  DeepCounters Counters;  // under Lock
};

// A worker's sums over its tiles.
struct TileSums {
  uint64_t CountSum = 0, Skipped = 0, Cycled = 0, Doubtful = 0, Redone = 0;
  uint64_t RedoneInMpfrPerturbation = 0, RedoneInMpfr = 0;
  DeepCounters Counters;  // the centres' alone
};

// The pixel's point less the reference's, in MPFR at the redo's bits, and
// the point as doubles.
void PixelDc(const PixelWork& work, int p, int r, mpfr_ptr dcr, mpfr_ptr dci, double* pointR,
             double* pointI) {
  const mpfr_prec_t bits = work.RedoBits;
  const DeepReferencePin& pin = *work.Reference;
  MpfrNumber cr(bits), ci(bits);
  mpfr_set_str(cr, pin.Real.c_str(), 10, MPFR_RNDN);
  mpfr_set_str(ci, pin.Imag.c_str(), 10, MPFR_RNDN);
  DeepPixelPoint(*work.Location, work.Size, p, r, dcr, dci);
  *pointR = mpfr_get_d(dcr, MPFR_RNDN);
  *pointI = mpfr_get_d(dci, MPFR_RNDN);
  mpfr_sub(dcr, dcr, cr, MPFR_RNDN);
  mpfr_sub(dci, dci, ci, MPFR_RNDN);
}

// The reference's point at the redo's bits.
void ReferencePoint(const PixelWork& work, mpfr_ptr cr, mpfr_ptr ci) {
  mpfr_set_str(cr, work.Reference->Real.c_str(), 10, MPFR_RNDN);
  mpfr_set_str(ci, work.Reference->Imag.c_str(), 10, MPFR_RNDN);
}

// A redo that settled the pixel: its count, fraction and distance estimate.
void TakeRedo(const PixelWork& work, const DeepRedo& redo, double pointR, double pointI,
              DeepPixelOutcome* outcome) {
  outcome->Count = redo.Count;
  outcome->Fraction = outcome->DistanceX = outcome->DistanceY = 0.0f;
  if (redo.Count >= work.Location->Iterations) return;
  const DeepPixelOutcome values =
      DeepEscapeValues(redo.Zr, redo.Zi, pointR, pointI, redo.Jr, redo.Ji, ToDouble(work.Spacing));
  if (work.Setup->Fractions) outcome->Fraction = values.Fraction;
  if (work.DistanceX != nullptr) {
    outcome->DistanceX = values.DistanceX;
    outcome->DistanceY = values.DistanceY;
  }
}

// A pixel whose count is in doubt in double-double perturbation: false,
// with nothing changed, where that leaves it in doubt too.
bool TryDoubleDouble(PixelWork& work, int p, int r, DeepPixelOutcome* outcome) {
  const mpfr_prec_t bits = work.RedoBits;
  std::call_once(work.OrbitMade, [&] {
    MpfrNumber cr(bits), ci(bits);
    ReferencePoint(work, cr, ci);
    work.Orbit = ComputeDoubleDoubleOrbit(cr, ci, work.ReferenceLast);
    work.Runs = BuildDoubleDoubleRuns(work.Orbit, work.RunsReach);
  });
  MpfrNumber pr(bits), pi(bits), rest(bits);
  double pointR = 0.0, pointI = 0.0;
  PixelDc(work, p, r, pr, pi, &pointR, &pointI);
  double dcr[2], dci[2];
  dcr[0] = mpfr_get_d(pr, MPFR_RNDN);
  mpfr_sub_d(rest, pr, dcr[0], MPFR_RNDN);
  dcr[1] = mpfr_get_d(rest, MPFR_RNDN);
  dci[0] = mpfr_get_d(pi, MPFR_RNDN);
  mpfr_sub_d(rest, pi, dci[0], MPFR_RNDN);
  dci[1] = mpfr_get_d(rest, MPFR_RNDN);
  const bool distances = work.DistanceX != nullptr;
  const double spacing = ToDouble(work.Spacing);
  const DoubleDoubleRuns* runs = work.Setup->NarrowTable != nullptr ? &work.Runs : nullptr;
  DeepRedo redo =
      RedoInDoubleDouble(work.Orbit, runs, dcr, dci, work.Location->Iterations, distances, spacing);
  // Where the runs' share of the bound leaves it in doubt, plain steps
  // alone, which add half as much an iteration.
  if (!redo.Sure && runs != nullptr)
    redo = RedoInDoubleDouble(work.Orbit, nullptr, dcr, dci, work.Location->Iterations, distances,
                              spacing);
  if (!redo.Sure) return false;
  TakeRedo(work, redo, pointR, pointI, outcome);
  return true;
}

// A pixel still in doubt, by perturbation in MPFR numbers of MpfrRedoBits
// against the same reference: false, with nothing changed, where that
// leaves it in doubt too.
bool TryMpfrPerturbation(PixelWork& work, int p, int r, DeepPixelOutcome* outcome) {
  const mpfr_prec_t bits = work.RedoBits;
  std::call_once(work.MpfrOrbitMade, [&] {
    MpfrNumber cr(bits), ci(bits);
    ReferencePoint(work, cr, ci);
    work.KeptMpfrOrbit = ComputeMpfrOrbit(cr, ci, work.ReferenceLast, MpfrRedoBits);
  });
  MpfrNumber dcr(bits), dci(bits);
  double pointR = 0.0, pointI = 0.0;
  PixelDc(work, p, r, dcr, dci, &pointR, &pointI);
  const DeepRedo redo = RedoInMpfr(work.KeptMpfrOrbit, dcr, dci, work.Location->Iterations,
                                   work.DistanceX != nullptr, ToDouble(work.Spacing));
  if (!redo.Sure) return false;
  TakeRedo(work, redo, pointR, pointI, outcome);
  return true;
}

// A pixel whose count is in doubt, by plain iteration of its own point in
// MPFR: its count, fraction and distance estimate.
void Redo(const PixelWork& work, int p, int r, DeepPixelOutcome* outcome) {
  const int size = work.Size;
  if (work.DistanceX != nullptr) {
    const MpfrPixelEscape escape = MpfrPixelDistance(*work.Location, size, p, r, work.RedoBits,
                                                     DeepSmoothRadius * DeepSmoothRadius);
    outcome->DistanceX = static_cast<float>(escape.DistanceX);
    outcome->DistanceY = static_cast<float>(escape.DistanceY);
  }
  double escaped[4] = {};
  outcome->Count = MpfrPixelCount(*work.Location, size, p, r, work.RedoBits, escaped);
  const bool capped = outcome->Count >= work.Location->Iterations;
  outcome->Fraction =
      capped ? 0.0f : DeepEscapeFraction(escaped[0], escaped[1], escaped[2], escaped[3]);
  if (capped) outcome->DistanceX = outcome->DistanceY = 0.0f;
  if (!work.Setup->Fractions) outcome->Fraction = 0.0f;
}

// A tile's pixels, those its pass computes, row by row.
struct TilePixels {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;  // the square it spans, in the picture
  int Count = 0;
  int P[DeepTileSize * DeepTileSize], R[DeepTileSize * DeepTileSize];
};

void PixelsOfTile(const PixelWork& work, const PassTiles& pass, int tile, TilePixels* pixels) {
  const int span = DeepTileSize * pass.Stride;
  pixels->Left = (tile % pass.Across) * span;
  pixels->Top = (tile / pass.Across) * span;
  pixels->Right = std::min(pixels->Left + span, work.Size);
  pixels->Bottom = std::min(pixels->Top + span, work.Size);
  const int done = 2 * pass.Stride;  // an earlier pass's stride
  pixels->Count = 0;
  for (int r = pixels->Top; r < pixels->Bottom; r += pass.Stride) {
    for (int p = pixels->Left; p < pixels->Right; p += pass.Stride) {
      if (pass.Refines && r % done == 0 && p % done == 0) continue;
      pixels->P[pixels->Count] = p;
      pixels->R[pixels->Count] = r;
      ++pixels->Count;
    }
  }
}

// The tile's samples after the first, a batch for each: the same pixels'
// offsets moved by the sample's (DeepSampleOffset), through the view's map.
void RenderTileSamples(PixelWork* work, const TilePixels& pixels) {
  FloatExp dcr[DeepTileSize * DeepTileSize] = {}, dci[DeepTileSize * DeepTileSize] = {};
  DeepPixelOutcome outcomes[DeepTileSize * DeepTileSize];
  const size_t others = static_cast<size_t>(work->Samples - 1);
  // The samples colour the picture; an exact render's net is for the
  // centres' counts, so the samples are iterated without its bound.
  DeepPixelSetup samplesSetup = *work->Setup;
  samplesSetup.StopAtDoubt = samplesSetup.CarryBound = false;
  for (int k = 1; k < work->Samples && !Cancelled(*work->Progress); ++k) {
    double x = 0.0, y = 0.0;
    DeepSampleOffset(k, &x, &y);
    for (int i = 0; i < pixels.Count; ++i)
      DeepPixelDc(
          work->Map, work->Spacing, DeepPixelOffset(pixels.P[i], work->Size) - work->ReferenceP + x,
          DeepPixelOffset(pixels.R[i], work->Size) - work->ReferenceR + y, &dcr[i], &dci[i]);
    IterateDeepPixels(samplesSetup, dcr, dci, pixels.Count, outcomes);
    for (int i = 0; i < pixels.Count; ++i) {
      const size_t at =
          (static_cast<size_t>(pixels.R[i]) * work->Size + pixels.P[i]) * others + (k - 1);
      work->SampleCounts[at] = outcomes[i].Count;
      work->SampleFractions[at] = outcomes[i].Fraction;
      if (work->SampleDistanceX != nullptr) {
        DeepDistanceInPixels(work->Map, &outcomes[i].DistanceX, &outcomes[i].DistanceY);
        work->SampleDistanceX[at] = outcomes[i].DistanceX;
        work->SampleDistanceY[at] = outcomes[i].DistanceY;
      }
    }
  }
}

// One tile of a pass, its pixels in one batch (the vector lanes refill
// from it); false, with nothing done, when the render is cancelled.
bool RenderTile(PixelWork* work, const PassTiles& pass, int tile, TileSums* sums) {
  if (Cancelled(*work->Progress)) return false;
  TilePixels pixels;
  PixelsOfTile(*work, pass, tile, &pixels);
  FloatExp dcr[DeepTileSize * DeepTileSize] = {}, dci[DeepTileSize * DeepTileSize] = {};
  DeepPixelOutcome outcomes[DeepTileSize * DeepTileSize];
  for (int i = 0; i < pixels.Count; ++i)
    DeepPixelDc(work->Map, work->Spacing,
                DeepPixelOffset(pixels.P[i], work->Size) - work->ReferenceP,
                DeepPixelOffset(pixels.R[i], work->Size) - work->ReferenceR, &dcr[i], &dci[i]);
  if (pixels.Count > 0)
    IterateDeepPixels(*work->Setup, dcr, dci, pixels.Count, outcomes, &sums->Counters);
  std::vector<uint32_t> doubtful;
  for (int i = 0; i < pixels.Count; ++i) {
    const int p = pixels.P[i], r = pixels.R[i];
    const size_t at = static_cast<size_t>(r) * work->Size + p;
    if (outcomes[i].Doubtful) {
      ++sums->Doubtful;
      doubtful.push_back(static_cast<uint32_t>(at));
      if (work->Exact) {
        if (!work->DoubleDouble || !TryDoubleDouble(*work, p, r, &outcomes[i])) {
          ++sums->RedoneInMpfrPerturbation;
          if (!TryMpfrPerturbation(*work, p, r, &outcomes[i])) {
            Redo(*work, p, r, &outcomes[i]);
            ++sums->RedoneInMpfr;
          }
        }
        ++sums->Redone;
      }
    }
    work->Counts[at] = outcomes[i].Count;
    work->Fractions[at] = outcomes[i].Fraction;
    if (work->DistanceX != nullptr) {
      DeepDistanceInPixels(work->Map, &outcomes[i].DistanceX, &outcomes[i].DistanceY);
      work->DistanceX[at] = outcomes[i].DistanceX;
      work->DistanceY[at] = outcomes[i].DistanceY;
    }
    sums->CountSum += outcomes[i].Count;
    sums->Skipped += outcomes[i].Skipped;
    sums->Cycled += outcomes[i].Cycled ? 1 : 0;
  }
  if (work->DoubtfulAt != nullptr && !doubtful.empty()) {
    std::lock_guard<std::mutex> hold(work->Lock);
    work->DoubtfulAt->insert(work->DoubtfulAt->end(), doubtful.begin(), doubtful.end());
  }
  if (pixels.Count > 0) RenderTileSamples(work, pixels);
  if (work->Sink.TileDone != nullptr) {
    const size_t at = static_cast<size_t>(pixels.Top) * work->Size + pixels.Left;
    const bool distances = work->DistanceX != nullptr;
    DeepTileValues values{work->Counts + at, work->Fractions + at,
                          distances ? work->DistanceX + at : nullptr,
                          distances ? work->DistanceY + at : nullptr, work->Size};
    values.Stride = pass.Stride;
    values.Refines = pass.Refines;
    work->Sink.TileDone(work->Sink.Context, pixels.Left, pixels.Top, pixels.Right - pixels.Left,
                        pixels.Bottom - pixels.Top, values);
  }
  return true;
}

// A worker's share of a pass's tiles, and then the wait for the other
// workers' to be done, so that the pass ends before the next begins; false
// when the render is cancelled.
bool RenderPass(PixelWork* work, PassTiles& pass, TileSums* sums) {
  for (;;) {
    const int tile = pass.Next.fetch_add(1);
    if (tile >= pass.Tiles) break;
    if (!RenderTile(work, pass, tile, sums)) {
      // The pass cannot end: the workers waiting for it stop.
      std::lock_guard<std::mutex> hold(work->Lock);
      work->Changed.notify_all();
      return false;
    }
    work->TilesDone.fetch_add(1);
    if (pass.Done.fetch_add(1) + 1 == pass.Tiles) {
      if (work->PassSink.PassDone != nullptr)
        work->PassSink.PassDone(work->PassSink.Context, pass.Stride);
      std::lock_guard<std::mutex> hold(work->Lock);
      pass.Finished = true;
      work->Changed.notify_all();
    }
  }
  std::unique_lock<std::mutex> hold(work->Lock);
  while (!pass.Finished && !Cancelled(*work->Progress)) work->Changed.wait(hold);
  return pass.Finished;
}

void RenderTiles(PixelWork* work) {
  TileSums sums;
  for (PassTiles& pass : work->Passes) {
    if (!RenderPass(work, pass, &sums)) break;
  }
  work->CountSum.fetch_add(sums.CountSum);
  work->Skipped.fetch_add(sums.Skipped);
  work->Cycled.fetch_add(sums.Cycled);
  work->Doubtful.fetch_add(sums.Doubtful);
  work->Redone.fetch_add(sums.Redone);
  work->RedoneInMpfrPerturbation.fetch_add(sums.RedoneInMpfrPerturbation);
  work->RedoneInMpfr.fetch_add(sums.RedoneInMpfr);
  std::lock_guard<std::mutex> hold(work->Lock);
  AddDeepCounters(work->Counters, sums.Counters);
  --work->WorkersLeft;
  work->Changed.notify_all();
}

void RenderTilesOf(void* work) { RenderTiles(static_cast<PixelWork*>(work)); }

struct Reference {
  ReferenceOrbit Orbit;
  double P = 0.0, R = 0.0;  // offsets from the centre in pixel spacings
  std::string Real, Imag;   // the point, every bit in decimal
};

// Every bit of x in decimal: digits enough that mpfr_set_str reads it back
// at x's precision.
std::string Decimal(mpfr_srcptr x) {
  if (mpfr_zero_p(x)) return "0";
  mpfr_exp_t exponent = 0;
  char* digits = mpfr_get_str(nullptr, &exponent, 10, 0, x, MPFR_RNDN);
  const std::string text = digits;
  mpfr_free_str(digits);
  const bool negative = text[0] == '-';
  return (negative ? "-0." + text.substr(1) : "0." + text) + "e" + std::to_string(exponent);
}

// A FloatExp's decimal text and back, exactly.
std::string FloatExpText(FloatExp x) {
  MpfrNumber value(53);
  mpfr_set_d(value, x.M, MPFR_RNDN);
  mpfr_mul_2si(value, value, x.M == 0.0 ? 0 : static_cast<long>(x.E), MPFR_RNDN);
  return Decimal(value);
}

FloatExp FloatExpOfText(const std::string& text) {
  MpfrNumber value(53);
  mpfr_set_str(value, text.c_str(), 10, MPFR_RNDN);
  long exponent = 0;
  const double mantissa = mpfr_get_d_2exp(&exponent, value, MPFR_RNDN);
  return MakeFloatExp(mantissa, exponent);
}

// Whether two pins name the same orbit: the same point, bits and cap
// compute it again bit for bit.
bool SameOrbit(const DeepReferencePin& a, const DeepReferencePin& b) {
  return a.Real == b.Real && a.Imag == b.Imag && a.Bits == b.Bits && a.Iterations == b.Iterations &&
         a.EndsAtReturn == b.EndsAtReturn;
}

bool SamePin(const DeepReferencePin& a, const DeepReferencePin& b) {
  return SameOrbit(a, b) && a.Reach == b.Reach;
}

FloatExp ReachSpacing(const DeepLocation& location, FloatExp spacing);

// Whether a reference serves this picture (its precision, its cap, its
// table's reach), and where it lies in it.
bool PinServes(const DeepReferencePin& pin, bool escaped, const DeepLocation& location, int size,
               FloatExp spacing, double* p, double* r) {
  if (pin.Bits < DeepPrecisionBits(location, size)) return false;
  // A picture with a higher cap rebases its pixels at the orbit's end, as
  // everywhere, so an orbit that reached its cap serves caps up to
  // DeepKeptCapGrowth times it (one that escaped or ends at a return, any
  // cap).
  if (!escaped && !pin.EndsAtReturn && location.Iterations / DeepKeptCapGrowth > pin.Iterations)
    return false;
  MpfrNumber re(pin.Bits), im(pin.Bits);
  mpfr_set_str(re, pin.Real.c_str(), 10, MPFR_RNDN);
  mpfr_set_str(im, pin.Imag.c_str(), 10, MPFR_RNDN);
  DeepPointOffset(location, size, re, im, p, r);
  // The farthest pixel from the reference must be within the table's reach.
  const double reach = SquareRoot(*p * *p + *r * *r) + size * 0.75;
  if (!(reach < 1e300)) return false;
  return !NonNegativeLess(FloatExpOfText(pin.Reach),
                          ToFloatExp(reach) * ReachSpacing(location, spacing));
}

// Whether the picture starts its pixels in FloatExp numbers.
bool PictureInFloatExp(const DeepLocation& location, int size, const DeepRenderOptions& options) {
  return options.Numbers == DeepNumbers::FloatExp ||
         (options.Numbers == DeepNumbers::Auto && DeepViewNeedsFloatExp(location, size));
}

// Whether the kept reference serves this picture: one it pins, or none.
bool Serves(const DeepReference& keep, const DeepLocation& location, int size,
            const DeepRenderOptions& options, FloatExp spacing, double* p, double* r) {
  if (keep.Pin.Bits == 0 || keep.UseTable != options.UseTable ||
      keep.TableDenseLevels != options.TableDenseLevels)
    return false;
  if (options.UseTable && !keep.HasFloatExpTable && PictureInFloatExp(location, size, options))
    return false;
  if (location.Reference.Bits != 0 && !SamePin(location.Reference, keep.Pin)) return false;
  const bool escaped = keep.Orbit.Last < keep.Pin.Iterations;
  return PinServes(keep.Pin, escaped, location, size, spacing, p, r);
}

// Whether the pixels that still follow a kept orbit at its return lie within
// a fresh orbit's bound for this picture (DeepReturnSearch): where more do,
// they rebase there with larger deltas than a fresh orbit would leave them.
bool FewFollow(const DeepReference& keep, FloatExp spacing, int size) {
  return !keep.Orbit.EndsAtReturn ||
         NonNegativeLess(keep.Orbit.FollowRadius, DeepReturnSearch(spacing, size).Shadow);
}

// The reference: the centre, its orbit stopped at a return where it has
// one; or where the centre's orbit escapes before the cap, the grid pixel
// whose count is highest (the first of equals), as long as that count beats
// the orbit's length. Only to a return: the centre's orbit, unfinished
// where it has none. Each orbit at most iterations long: one that would
// pass them ends the search, OverBudget.
Reference ChooseReference(const DeepLocation& location, int size, mpfr_prec_t bits,
                          FloatExp spacing, FloatExp largestDc, bool inFloatExp, DeepLanes lanes,
                          const BlaBuildThreads& threads, const DeepProgress& progress,
                          bool onlyToAReturn, uint32_t most) {
  Reference reference;
  MpfrNumber cr(bits), ci(bits);
  mpfr_set_str(cr, location.Real.c_str(), 10, MPFR_RNDN);
  mpfr_set_str(ci, location.Imag.c_str(), 10, MPFR_RNDN);
  const ReturnSearch returns = DeepReturnSearch(ReachSpacing(location, spacing), size);
  const DeepViewMap map = DeepViewMapOf(location.View);
  ReturnSearch centre = returns;
  if (onlyToAReturn) {
    centre.OnlyToAReturn = true;
    centre.MostPeriods = StepReturnPeriods;
  }
  reference.Orbit = ComputeReferenceOrbit(cr, ci, location.Iterations, progress, centre, most);
  if (onlyToAReturn && !reference.Orbit.EndsAtReturn) return reference;
  const int across = size < ReferenceSearchAcross ? size : ReferenceSearchAcross;
  for (int round = 0; round < ReferenceSearchRounds; ++round) {
    if (reference.Orbit.Last >= location.Iterations || reference.Orbit.EndsAtReturn ||
        reference.Orbit.OverBudget || Cancelled(progress))
      break;
    const BlaTables tables = BuildBlaTables(reference.Orbit, largestDc, ReferenceSearchDenseLevels,
                                            threads, BlaParts{inFloatExp, false});
    const DeepPixelSetup setup =
        MakeDeepPixelSetup(reference.Orbit, &tables, location.Iterations, inFloatExp, lanes);
    uint32_t best = reference.Orbit.Last;
    int bestP = -1, bestR = -1;
    std::vector<FloatExp> dcr(across), dci(across);
    std::vector<DeepPixelOutcome> outcomes(across);
    for (int b = 0; b < across && !Cancelled(progress); ++b) {
      const int r = (2 * b + 1) * size / (2 * across);
      for (int a = 0; a < across; ++a) {
        const int p = (2 * a + 1) * size / (2 * across);
        DeepPixelDc(map, spacing, DeepPixelOffset(p, size) - reference.P,
                    DeepPixelOffset(r, size) - reference.R, &dcr[a], &dci[a]);
      }
      IterateDeepPixels(setup, dcr.data(), dci.data(), across, outcomes.data());
      for (int a = 0; a < across; ++a) {
        if (outcomes[a].Count > best) {
          best = outcomes[a].Count;
          bestP = (2 * a + 1) * size / (2 * across);
          bestR = r;
        }
      }
    }
    if (bestP < 0 || Cancelled(progress)) break;
    DeepPixelPoint(location, size, bestP, bestR, cr, ci);
    reference.Orbit = ComputeReferenceOrbit(cr, ci, location.Iterations, progress, returns, most);
    reference.P = DeepPixelOffset(bestP, size);
    reference.R = DeepPixelOffset(bestR, size);
  }
  reference.Real = Decimal(cr);
  reference.Imag = Decimal(ci);
  return reference;
}

// The longest orbit at bits that the budget holds, with its table and the
// picture (DeepMemoryNeed).
uint32_t MostIterations(const DeepRenderOptions& options, long bits) {
  if (options.MemoryBudget == 0) return UINT32_MAX;
  const uint64_t most =
      DeepIterationsInBudget(options.MemoryBudget, bits, options.Size, options.Samples);
  return most < UINT32_MAX ? static_cast<uint32_t>(most) : UINT32_MAX;
}

// The farthest pixel from the reference: the picture's diagonal, rounded up.
FloatExp LargestDc(FloatExp spacing, int size) {
  return spacing * ToFloatExp(static_cast<double>(size)) * ToFloatExp(1.5);
}

// The spacing the picture's |dc| are bounded by: the pixel spacing, times
// what the view's map lengthens offsets by where it is not the plain grid.
FloatExp ReachSpacing(const DeepLocation& location, FloatExp spacing) {
  // A turn keeps lengths (to a rounding the bound's margin covers).
  if (location.View.StretchAmount == 0.0) return spacing;
  return spacing * ToFloatExp(DeepViewMapReach(DeepViewMapOf(location.View)));
}

// What a render derives from its location and options before it starts.
struct RenderPlan {
  int Size = 0;
  FloatExp Spacing, LargestDc;
  // The reference search's grid runs in the fastest lanes, whichever lanes
  // the picture's pixels take.
  DeepLanes SearchLanes = DeepLanes::None, Lanes = DeepLanes::None;
  int Threads = 1;
  BlaBuildThreads TableThreads;
  bool InFloatExp = false;
  long PrecisionBits = 0;
};

RenderPlan PlanOf(const DeepLocation& location, const DeepRenderOptions& options) {
  RenderPlan plan;
  plan.Size = options.Size;
  plan.PrecisionBits = DeepPrecisionBits(location, plan.Size);
  plan.InFloatExp = PictureInFloatExp(location, plan.Size, options);
  plan.SearchLanes = FastestDeepLanes(ReadCpuFeatures());
  plan.Lanes = options.Lanes.value_or(plan.SearchLanes);
  plan.Spacing = DeepPixelSpacing(location, plan.Size);
  plan.LargestDc = LargestDc(ReachSpacing(location, plan.Spacing), plan.Size);
  plan.Threads = options.Threads;
  if (plan.Threads <= 0) plan.Threads = static_cast<int>(std::thread::hardware_concurrency());
  if (plan.Threads <= 0) plan.Threads = 1;
  plan.TableThreads = BlaBuildThreads{options.StartThread, plan.Threads};
  return plan;
}

// The orbit and table the pixels are computed against: kept from an
// earlier view (DeepRenderOptions::Keep), or made here and held in Fresh
// and FreshTables. Not to be copied: Orbit and Tables may point into it.
struct ReadyReference {
  Reference Fresh;
  BlaTables FreshTables;
  const ReferenceOrbit* Orbit = &Fresh.Orbit;
  const BlaTables* Tables = &FreshTables;
  double P = 0.0, R = 0.0;  // its offsets in pixel spacings

  ReadyReference() = default;
  ReadyReference(const ReadyReference&) = delete;
  ReadyReference& operator=(const ReadyReference&) = delete;
};

// The orbit and table a render makes itself: the pinned reference's where
// the location pins one that serves (only the table again where it is the
// kept orbit), else a fresh one (haveFresh: already chosen); kept in keep
// where the caller keeps them. False where cancelled or over the memory
// budget, with the picture saying so. referenceDone: when the orbit was
// ready, before the table.
bool MakeReference(const RenderPlan& plan, const DeepLocation& location,
                   const DeepRenderOptions& options, long freshBits, bool haveFresh,
                   const Clock& clock, ReadyReference* ready, DeepPicture* picture,
                   int64_t* referenceDone) {
  Reference& fresh = ready->Fresh;
  DeepReference* keep = options.Keep;
  DeepReferencePin pin = location.Reference;
  double pinP = 0.0, pinR = 0.0;
  FloatExp reach = plan.LargestDc;
  bool keptOrbit = false;
  long orbitBits = freshBits;
  if (pin.Bits != 0 && PinServes(pin, false, location, plan.Size, plan.Spacing, &pinP, &pinR)) {
    keptOrbit = keep != nullptr && keep->Pin.Bits != 0 && SameOrbit(keep->Pin, pin);
    if (!keptOrbit) {
      MpfrNumber cr(pin.Bits), ci(pin.Bits);
      mpfr_set_str(cr, pin.Real.c_str(), 10, MPFR_RNDN);
      mpfr_set_str(ci, pin.Imag.c_str(), 10, MPFR_RNDN);
      fresh.Orbit = ComputeReferenceOrbit(cr, ci, pin.Iterations, options.Progress, {},
                                          MostIterations(options, pin.Bits));
      orbitBits = pin.Bits;
      fresh.Orbit.EndsAtReturn = pin.EndsAtReturn;
      if (pin.EndsAtReturn) fresh.Orbit.FollowRadius = ReturnFollowRadius(fresh.Orbit);
    }
    fresh.P = pinP;
    fresh.R = pinR;
    reach = FloatExpOfText(pin.Reach);
  } else {
    if (!haveFresh)
      fresh = ChooseReference(location, plan.Size, freshBits, plan.Spacing, plan.LargestDc,
                              plan.InFloatExp, plan.SearchLanes, plan.TableThreads,
                              options.Progress, false, MostIterations(options, freshBits));
    const bool endsAtReturn = fresh.Orbit.EndsAtReturn;
    pin = DeepReferencePin{fresh.Real,
                           fresh.Imag,
                           freshBits,
                           endsAtReturn ? fresh.Orbit.Last : location.Iterations,
                           FloatExpText(plan.LargestDc),
                           endsAtReturn};
  }
  if (keptOrbit) ready->Orbit = &keep->Orbit;
  picture->ReusedOrbit = keptOrbit;
  ready->P = fresh.P;
  ready->R = fresh.R;
  *referenceDone = clock.Count(clock.Context);
  if (!keptOrbit && fresh.Orbit.OverBudget) {
    picture->OverBudget = true;
    picture->MemoryNeeded =
        DeepMemoryNeed(uint64_t{fresh.Orbit.Last} + 1, orbitBits, plan.Size, options.Samples);
  }
  if (Cancelled(options.Progress) || picture->OverBudget) {
    picture->OrbitLength = ready->Orbit->Last;
    picture->Cancelled = true;
    return false;
  }
  // A kept table serves deeper views as far as the orbit's spare bits
  // reach: it holds the FloatExp table if the deepest of them needs it.
  const long spareBits = pin.Bits - plan.PrecisionBits;
  const bool floatExpTable =
      plan.InFloatExp || (keep != nullptr && options.Numbers == DeepNumbers::Auto &&
                          plan.Spacing.E - spareBits < FloatExpSpacingExponent);
  if (options.UseTable) {
    ReportProgress(options.Progress, DeepStage::Table, 0, 1);
    ready->FreshTables = BuildBlaTables(*ready->Orbit, reach, options.TableDenseLevels,
                                        plan.TableThreads, BlaParts{floatExpTable, true});
  }
  picture->Reference = pin;
  if (keep != nullptr && !Cancelled(options.Progress)) {
    keep->Pin = pin;
    if (!keptOrbit) keep->Orbit = std::move(fresh.Orbit);
    keep->Tables = std::move(ready->FreshTables);
    keep->UseTable = options.UseTable;
    keep->HasFloatExpTable = floatExpTable;
    keep->TableDenseLevels = options.TableDenseLevels;
    ready->Orbit = &keep->Orbit;
    ready->Tables = &keep->Tables;
  }
  return true;
}

// The picture's reference: the kept one where it serves this view and no
// fresh orbit to a return of the view's own would serve better (a kept
// orbit that more pixels follow at its return than a fresh one's would:
// the whole orbit costs far more), else one made here. False where
// cancelled or over budget. referenceDone: when the orbit was ready.
bool PrepareReference(const RenderPlan& plan, const DeepLocation& location,
                      const DeepRenderOptions& options, const Clock& clock, ReadyReference* ready,
                      DeepPicture* picture, int64_t* referenceDone) {
  DeepReference* keep = options.Keep;
  picture->Reused = keep != nullptr &&
                    Serves(*keep, location, plan.Size, options, plan.Spacing, &ready->P, &ready->R);
  const long freshBits = plan.PrecisionBits + (keep != nullptr ? DeepKeptSpareBits : 0);
  bool haveFresh = false;
  if (picture->Reused && location.Reference.Bits == 0 &&
      !FewFollow(*keep, ReachSpacing(location, plan.Spacing), plan.Size)) {
    ready->Fresh = ChooseReference(location, plan.Size, freshBits, plan.Spacing, plan.LargestDc,
                                   plan.InFloatExp, plan.SearchLanes, plan.TableThreads,
                                   options.Progress, true, MostIterations(options, freshBits));
    haveFresh = ready->Fresh.Orbit.EndsAtReturn;
    picture->Reused = !haveFresh;
  }
  if (picture->Reused) {
    ready->Orbit = &keep->Orbit;
    ready->Tables = &keep->Tables;
    picture->Reference = keep->Pin;
    *referenceDone = clock.Count(clock.Context);
    return true;
  }
  return MakeReference(plan, location, options, freshBits, haveFresh, clock, ready, picture,
                       referenceDone);
}

// The picture's values, zero, for every pixel and sample.
void AllocateValues(DeepPicture* picture, int size, int samples, bool distances) {
  const size_t pixels = static_cast<size_t>(size) * size;
  picture->Samples = samples;
  picture->Counts.assign(pixels, 0);
  picture->Fractions.assign(pixels, 0.0f);
  const size_t sampleValues = pixels * (samples - 1);
  picture->SampleCounts.assign(sampleValues, 0);
  picture->SampleFractions.assign(sampleValues, 0.0f);
  if (distances) {
    picture->DistanceX.assign(pixels, 0.0f);
    picture->DistanceY.assign(pixels, 0.0f);
    picture->SampleDistanceX.assign(sampleValues, 0.0f);
    picture->SampleDistanceY.assign(sampleValues, 0.0f);
  }
}

// The passes' tiles, coarse to fine: from firstStride down to the power of
// 2, halved to 1.
std::vector<PassTiles> PassesOf(int size, int firstStride) {
  int stride = 1;
  while (stride <= firstStride / 2) stride *= 2;
  std::vector<PassTiles> passes;
  for (bool refines = false; stride >= 1; stride /= 2, refines = true) {
    PassTiles pass;
    pass.Stride = stride;
    pass.Refines = refines;
    const int span = DeepTileSize * stride;
    pass.Across = (size + span - 1) / span;
    pass.Tiles = pass.Across * pass.Across;
    passes.push_back(pass);
  }
  return passes;
}

// The work of computing the picture's pixels against the reference, into
// the picture's values.
void SetUpWork(const RenderPlan& plan, const DeepLocation& location,
               const DeepRenderOptions& options, const DeepPixelSetup& setup,
               const ReadyReference& ready, DeepPicture* picture, PixelWork* work) {
  const bool distances = options.Distances;
  work->Setup = &setup;
  work->Location = &location;
  work->RedoBits = MpfrCountBits(location, plan.Size);
  work->Exact = options.Exact;
  work->DoubleDouble = plan.Spacing.E > DoubleDoubleSpacingExponent;
  work->Reference = &picture->Reference;
  work->ReferenceLast = ready.Orbit->Last;
  work->RunsReach = ToDouble(plan.LargestDc);
  work->DoubtfulAt = options.ListDoubtful ? &picture->DoubtfulAt : nullptr;
  work->Progress = &options.Progress;
  work->Sink = options.Tiles;
  work->PassSink = options.Passes;
  work->Spacing = plan.Spacing;
  work->Map = DeepViewMapOf(location.View);
  work->ReferenceP = ready.P;
  work->ReferenceR = ready.R;
  work->Size = plan.Size;
  work->Passes = PassesOf(plan.Size, options.FirstStride);
  work->Tiles = 0;
  for (const PassTiles& pass : work->Passes) work->Tiles += pass.Tiles;
  work->Counts = picture->Counts.data();
  work->Fractions = picture->Fractions.data();
  work->DistanceX = distances ? picture->DistanceX.data() : nullptr;
  work->DistanceY = distances ? picture->DistanceY.data() : nullptr;
  work->Samples = picture->Samples;
  work->SampleCounts = picture->SampleCounts.data();
  work->SampleFractions = picture->SampleFractions.data();
  work->SampleDistanceX = distances ? picture->SampleDistanceX.data() : nullptr;
  work->SampleDistanceY = distances ? picture->SampleDistanceY.data() : nullptr;
}

// The tiles on up to threads workers (no more than a pass has tiles),
// reporting progress while they run, or on this thread where none can be
// started; the threads that worked.
int RunWorkers(PixelWork* work, int threads, const DeepRenderOptions& options) {
  int mostTiles = 0;
  for (const PassTiles& pass : work->Passes) mostTiles = std::max(mostTiles, pass.Tiles);
  if (threads > mostTiles) threads = mostTiles;
  std::vector<std::thread> workers(threads);
  int started = 0;
  {
    std::lock_guard<std::mutex> hold(work->Lock);
    for (int i = 0; i < threads; ++i) {
      if (!options.StartThread(workers[started], i, RenderTilesOf, work)) break;
      ++started;
      ++work->WorkersLeft;
    }
  }
  workers.resize(started);
  if (started == 0) {
    work->WorkersLeft = 1;
    RenderTiles(work);
    return 1;
  }
  {
    std::unique_lock<std::mutex> hold(work->Lock);
    while (work->WorkersLeft > 0) {
      if (options.Progress.Report == nullptr) {
        work->Changed.wait(hold);
        continue;
      }
      work->Changed.wait_for(hold, ProgressInterval);
      hold.unlock();
      ReportProgress(options.Progress, DeepStage::Pixels, work->TilesDone.load(), work->Tiles);
      hold.lock();
    }
  }
  for (std::thread& worker : workers) worker.join();
  return started;
}

}  // namespace

DeepReferencePin DeepPinForView(const DeepReferencePin& pin, const DeepLocation& location,
                                int size) {
  DeepReferencePin widened = pin;
  const FloatExp own = LargestDc(ReachSpacing(location, DeepPixelSpacing(location, size)), size);
  if (NonNegativeLess(FloatExpOfText(pin.Reach), own)) widened.Reach = FloatExpText(own);
  return widened;
}

ReturnSearch DeepReturnSearch(FloatExp spacing, int size) {
  return ReturnSearch{LargestDc(spacing, size),
                      spacing * ToFloatExp(static_cast<double>(size) * ReturnShadowWidths)};
}

bool DeepViewNeedsFloatExp(const DeepLocation& location, int size) {
  return DeepPixelSpacing(location, size).E < FloatExpSpacingExponent;
}

DeepPicture RenderDeep(const DeepLocation& location, const DeepRenderOptions& options) {
  const Clock clock = MonotonicClock();
  const int64_t start = clock.Count(clock.Context);
  const RenderPlan plan = PlanOf(location, options);
  DeepPicture picture;
  picture.PrecisionBits = plan.PrecisionBits;
  picture.InFloatExp = plan.InFloatExp;
  picture.Lanes = plan.Lanes;

  ReadyReference ready;
  int64_t referenceDone = 0;
  if (!PrepareReference(plan, location, options, clock, &ready, &picture, &referenceDone))
    return picture;
  picture.OrbitLength = ready.Orbit->Last;
  const int64_t tableDone = clock.Count(clock.Context);

  DeepPixelSetup setup = MakeDeepPixelSetup(*ready.Orbit, options.UseTable ? ready.Tables : nullptr,
                                            location.Iterations, plan.InFloatExp, plan.Lanes);
  setup.Rebase = options.Rebase;
  setup.StopAtDoubt = options.Exact;
  setup.CarryBound = options.ListDoubtful;
  setup.Fractions = options.Fractions;
  setup.Distances = options.Distances;
  setup.Spacing = plan.Spacing;
  AllocateValues(&picture, plan.Size, options.Samples > 1 ? options.Samples : 1, options.Distances);
  PixelWork work;
  SetUpWork(plan, location, options, setup, ready, &picture, &work);
  picture.Threads = RunWorkers(&work, plan.Threads, options);
  const int64_t pixelsDone = clock.Count(clock.Context);

  picture.Cancelled = work.TilesDone.load() < work.Tiles;
  picture.CountSum = work.CountSum.load();
  picture.Skipped = work.Skipped.load();
  picture.CycledPixels = work.Cycled.load();
  picture.DoubtfulPixels = work.Doubtful.load();
  picture.RedonePixels = work.Redone.load();
  picture.RedoneInMpfrPerturbation = work.RedoneInMpfrPerturbation.load();
  picture.RedoneInMpfr = work.RedoneInMpfr.load();
  picture.Counters = work.Counters;
  picture.ReferenceSeconds = SecondsBetween(clock, start, referenceDone);
  picture.TableSeconds = SecondsBetween(clock, referenceDone, tableDone);
  picture.PixelSeconds = SecondsBetween(clock, tableDone, pixelsDone);
  picture.TotalSeconds = SecondsBetween(clock, start, pixelsDone);
  return picture;
}
