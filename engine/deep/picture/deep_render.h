// A deep picture: the reference orbit, the table, then every pixel by
// perturbation, on every core, in small tiles handed out one at a time.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/deep/deep_progress.h"
#include "engine/deep/location/deep_location.h"
#include "engine/deep/orbit/reference_orbit.h"
#include "engine/deep/pixels/deep_pixel.h"
#include "engine/deep/tables/bla_table.h"
#include "engine/render.h"

enum class DeepNumbers {
  Auto,      // FloatExp where the pixel spacing leaves the double range, else doubles
  Double,    // doubles throughout
  FloatExp,  // FloatExp while the delta is small, doubles where it fits
};

// The picture is rendered in tiles of this many pixels across and down,
// handed out one at a time; a coarse pass's tiles hold as many of its
// pixels, over a square as many times wider as its stride.
constexpr int DeepTileSize = 16;

// Where finished tiles go while the render runs: called from the worker
// threads, each tile once, after its counts are in the picture. The tile
// spans width x height pixels from (left, top); its pass computed those
// at multiples of Stride along the rows and down the columns, but for the
// ones at multiples of 2 Stride where Refines (an earlier pass computed
// them). The values point at the tile's top left pixel, rows size apart.
struct DeepTileValues {
  const uint32_t* Counts;
  const float* Fractions;
  const float* DistanceX;  // null where the render computes no distances
  const float* DistanceY;
  int Size;
  int Stride = 1;
  bool Refines = false;
};

struct DeepTileSink {
  void* Context = nullptr;
  void (*TileDone)(void* context, int left, int top, int width, int height,
                   const DeepTileValues& values) = nullptr;
};

// Called once a pass is done, every one of its tiles (DeepTileSink)
// before, from the worker thread that finished its last tile, before any
// tile of the next pass starts.
struct DeepPassSink {
  void* Context = nullptr;
  void (*PassDone)(void* context, int stride) = nullptr;
};

// A reference orbit and its table, kept for the pictures after: a zoom step
// whose pixels the reference still reaches, at a precision the orbit has,
// renders without a new orbit or table. The orbit is computed with
// DeepKeptSpareBits more than its picture needs, so that it serves that
// many factor-of-2 steps in. A picture with a higher cap rebases its
// pixels at the orbit's end, as everywhere, so the orbit serves caps of up
// to DeepKeptCapGrowth times its own. A location that pins a reference
// (DeepReferencePin) is rendered with that one, made again or kept; a pin
// of the kept orbit with another reach keeps the orbit and makes the table.
struct DeepReference {
  DeepReferencePin Pin;  // the point, the orbit's bits and cap, the table's reach; Bits 0: none
  ReferenceOrbit Orbit;
  BlaTables Tables;
  bool UseTable = false;
  bool HasFloatExpTable = false;  // Tables holds the FloatExp table
  int TableDenseLevels = 0;
};

constexpr long DeepKeptSpareBits = 64;
constexpr uint32_t DeepKeptCapGrowth = 2;

struct DeepRenderOptions {
  int Size = 1024;
  bool UseTable = true;
  int TableDenseLevels = 0;  // 0: as many as the table's memory budget holds
  bool Rebase = true;
  DeepNumbers Numbers = DeepNumbers::Auto;
  // Unset: the fastest this processor and system support, found when the
  // render starts.
  std::optional<DeepLanes> Lanes;
  int Threads = 0;  // 0: one per processor
  // How each worker starts (its index as the band); the window's start
  // below the thread that takes its input.
  StartThreadFunction StartThread = StartStdThread;
  DeepProgress Progress;  // its cancel flag stops the render
  DeepTileSink Tiles;
  // The pixels in passes from coarse to fine, so that a whole picture can
  // be shown early: the first computes every FirstStride-th pixel along
  // the rows and down the columns, each pass after halves the stride and
  // computes only the pixels the ones before left, the last every pixel.
  // Each pixel is computed once, to the count a single pass gives it. A
  // power of 2 (others count as the next one down); 1: a single pass.
  int FirstStride = 1;
  DeepPassSink Passes;
  // Each pixel's continuous escape time beside its count, for colouring;
  // false: Fractions all 0, a little less work.
  bool Fractions = true;
  // Each pixel's distance estimate too (DeepPixelOutcome::DistanceX, Y):
  // for colourings that use it; slower.
  bool Distances = false;
  // Compute the pixels whose count the error bound leaves in doubt
  // (DeepPixelOutcome::Doubtful) again by plain iteration of their own
  // points in MPFR, so that every count is plain iteration's, whatever the
  // reference; slow where many are in doubt. False: their counts as the
  // perturbation gave them, only counted.
  bool Exact = false;
  // List the pixels in doubt (DeepPicture::DoubtfulAt), for tests and
  // tools; without Exact their counts are the perturbation's. Only these
  // two carry the error bound: other renders cost nothing for it.
  bool ListDoubtful = false;
  // Samples a pixel (DeepSampleOffset), 1 to MostDeepSamples: the first at
  // each pixel's centre, in Counts and the others, the rest in the Sample
  // vectors; all from the one reference and table. Exact makes the centres' counts
  // plain iteration's; the other samples only colour.
  int Samples = 1;
  // Where the reference and table are kept between pictures: used where
  // they serve this one, else made anew (with the spare bits) and kept
  // there once the table is built. Null: made for this picture only.
  DeepReference* Keep = nullptr;
  // The bytes the render may take (DeepMemoryNeed) beyond what the kept
  // reference holds already: a reference orbit that would pass them stops
  // the render (DeepPicture::OverBudget). 0: no bound.
  uint64_t MemoryBudget = 0;
};

struct DeepPicture {
  std::vector<uint32_t> Counts;  // Size x Size, row by row from the top
  // The same pixels' continuous escape times less their counts
  // (DeepPixelOutcome::Fraction).
  std::vector<float> Fractions;
  // Their distance estimates, where the options asked for them (else
  // empty), along the picture's rows and down its columns however the view
  // turns (DeepDistanceInPixels).
  std::vector<float> DistanceX, DistanceY;
  // With Samples above 1, each pixel's samples after the first, Samples - 1
  // of them a pixel in a row, pixel by pixel as the Counts; the sums below
  // are those of the centres alone, as a one-sample picture's.
  int Samples = 1;
  std::vector<uint32_t> SampleCounts;
  std::vector<float> SampleFractions, SampleDistanceX, SampleDistanceY;
  double ReferenceSeconds = 0, TableSeconds = 0, PixelSeconds = 0, TotalSeconds = 0;
  int Threads = 0;
  uint64_t CountSum = 0;
  uint64_t Skipped = 0;       // iterations the table skipped
  uint64_t CycledPixels = 0;  // pixels that ended by their cycle (DeepPixelOutcome)
  // Where Exact or ListDoubtful asked: pixels whose count the error bound left in doubt
  // (DeepPixelOutcome::Doubtful), and of them those computed again by plain
  // iteration in MPFR (all with DeepRenderOptions::Exact, else none).
  uint64_t DoubtfulPixels = 0;
  uint64_t RedonePixels = 0;
  // Of those, the ones that double-double perturbation against the same
  // reference left in doubt too (or all, past its range), computed by
  // perturbation in MPFR numbers; and of them the ones that left in doubt
  // too, computed by plain iteration in MPFR.
  uint64_t RedoneInMpfrPerturbation = 0;
  uint64_t RedoneInMpfr = 0;
  // Where DeepRenderOptions::ListDoubtful asked: those pixels, row * Size +
  // column, in no order.
  std::vector<uint32_t> DoubtfulAt;
  // What the pixels' centres spent their iterations on: skips by kind,
  // searches, the lanes' passes.
  DeepCounters Counters;
  bool InFloatExp = false;            // the pixels started in FloatExp numbers
  DeepLanes Lanes = DeepLanes::None;  // those the doubles stages ran in
  long PrecisionBits = 0;
  uint32_t OrbitLength = 0;  // the reference's last iteration
  bool Cancelled = false;    // stopped early: the counts are incomplete
  // Stopped (and Cancelled) because the reference orbit passed the most
  // iterations the memory budget holds, at OrbitLength: the render needs
  // MemoryNeeded bytes at least, more than the budget.
  bool OverBudget = false;
  uint64_t MemoryNeeded = 0;
  bool Reused = false;  // the kept reference and table served
  // The kept orbit served a pin of it, its table made for the pin's reach.
  bool ReusedOrbit = false;
  // The reference and table the counts come from: a location that pins
  // them renders these counts again.
  DeepReferencePin Reference;
};

// The location must have passed CheckDeepLocation; 1 <= Size <= MostDeepSize.
DeepPicture RenderDeep(const DeepLocation& location, const DeepRenderOptions& options);

// The pin with a table reach that holds for a picture of this location and
// size, the larger of its own and the one a fresh render of the picture
// builds for: a larger view about the same reference (a zoom out) then
// renders with the kept orbit, its table made again.
DeepReferencePin DeepPinForView(const DeepReferencePin& pin, const DeepLocation& location,
                                int size);

// Where a picture's reference orbit may stop at a return (ReferenceOrbit):
// its pixels' reach from the reference, and a quarter of its width.
ReturnSearch DeepReturnSearch(FloatExp spacing, int size);

// Whether Auto picks FloatExp numbers for this picture.
bool DeepViewNeedsFloatExp(const DeepLocation& location, int size);
