// The deep engine's parts: extended-exponent numbers, location files, the
// change of number type, threads and colours.
#include <gtest/gtest.h>
#include <string.h>

#include <cmath>
#include <complex>
#include <mutex>

#include "engine/colour_ramp.h"
#include "engine/cpu_features.h"
#include "engine/deep/location/deep_geometry.h"
#include "engine/deep/location/deep_keyframes.h"
#include "engine/deep/numbers/double_double.h"
#include "engine/deep/numbers/float_exp.h"
#include "engine/deep/numbers/mpfr_number.h"
#include "engine/deep/orbit/double_double_orbit.h"
#include "engine/deep/orbit/mpfr_count.h"
#include "engine/deep/orbit/reference_orbit.h"
#include "engine/deep/picture/deep_colour.h"
#include "engine/deep/picture/deep_render.h"
#include "engine/deep/pixels/deep_pixel.h"
#include "engine/deep/pixels/deep_redo.h"
#include "engine/deep/tables/bla_table.h"
#include "engine/deep/tables/cubic_runs.h"
#include "engine/deep/tables/double_double_runs.h"
#include "engine/deep/tables/landing_runs.h"
#include "engine/deep/tables/quadratic_runs.h"
#include "formats/location_file.h"
#include "tests/deep_test_support.h"

namespace {

// The bits of a double, with one zero: FloatExp numbers keep no sign of zero.
uint64_t Bits(double x) {
  if (x == 0.0) return 0;
  uint64_t bits;
  memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Doubles of every sign and of magnitudes from 2^-300 to 2^300.
std::vector<double> SpreadOfDoubles() {
  std::vector<double> values = {0.0, 1.0, -1.0, 0.5, 3.0, -0.75};
  uint64_t state = 12345;
  for (int i = 0; i < 400; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double mantissa = 1.0 + static_cast<double>(state >> 12) / 4503599627370496.0;
    const int exponent = static_cast<int>((state >> 3) % 601) - 300;
    values.push_back((state & 1 ? -1.0 : 1.0) * mantissa * PowerOfTwo(exponent));
  }
  return values;
}

TEST(FloatExp, RoundsAsDoublesDoWhereDoublesSuffice) {
  const std::vector<double> values = SpreadOfDoubles();
  for (double a : values) {
    const FloatExp x = ToFloatExp(a);
    ASSERT_EQ(Bits(ToDouble(x)), Bits(a)) << a;
    for (size_t j = 0; j < values.size(); j += 7) {
      const double b = values[j];
      const FloatExp y = ToFloatExp(b);
      EXPECT_EQ(Bits(ToDouble(x * y)), Bits(a * b)) << a << " * " << b;
      EXPECT_EQ(Bits(ToDouble(x + y)), Bits(a + b)) << a << " + " << b;
      EXPECT_EQ(Bits(ToDouble(x - y)), Bits(a - b)) << a << " - " << b;
      if (b != 0.0) {
        EXPECT_EQ(Bits(ToDouble(x / y)), Bits(a / b)) << a << " / " << b;
      }
      if (a >= 0.0 && b >= 0.0) {
        EXPECT_EQ(NonNegativeLess(x, y), a < b) << a << " < " << b;
      }
    }
    if (a >= 0.0) {
      EXPECT_EQ(Bits(ToDouble(SquareRoot(x))), Bits(SquareRoot(a))) << a;
    }
  }
}

TEST(FloatExp, GoesFarPastTheDoubleRange) {
  // 2^-3000 squared is 2^-6000, and back: exact powers of two.
  const FloatExp tiny = MakeFloatExp(1.0, -3000);
  const FloatExp square = tiny * tiny;
  EXPECT_EQ(square.M, 0.5);
  EXPECT_EQ(square.E, -5999);
  EXPECT_EQ(SquareRoot(square).E, tiny.E);
  EXPECT_EQ(ToDouble(square), 0.0);
  EXPECT_EQ(ToDouble(square * MakeFloatExp(1.0, 6000)), 1.0);
  // An addend far below the other leaves it as it is; zero adds nothing.
  EXPECT_EQ(ToDouble(ToFloatExp(1.0) + square), 1.0);
  EXPECT_EQ((square + ToFloatExp(0.0)).E, square.E);
  EXPECT_TRUE(NonNegativeLess(ToFloatExp(0.0), square));
  EXPECT_TRUE(NonNegativeLess(square, tiny));
  // Subnormal doubles in and out.
  const double subnormal = PowerOfTwo(-1022) / 1024.0;
  EXPECT_EQ(ToFloatExp(subnormal).E, -1031);
  EXPECT_EQ(ToDouble(ToFloatExp(subnormal)), subnormal);
}

// The orbit's doubles are MPFR's nearest, rounded once, also where they
// are subnormal: c = z_1 given in binary, z_2 = c^2 + c about the same.
// Past a tie of the subnormals by a bit far below a double's 53, two
// roundings (to 53 bits, then to the subnormal) would round down.
TEST(ReferenceOrbit, ItsDoublesAreMpfrsNearest) {
  const char* const values[] = {
      "1.1p-1",
      "1.11111111111111111111111111111111111111111111111111111p-1023",  // up to 2^-1022
      // 2^-1040 + 2^-1075 + 2^-1200, and -(2^-1023 + 2^-1075 + 2^-1200).
      "1."
      "00000000000000000000000000000000001000000000000000000000000000000000000000000000000000000000"
      "00000000000000000000000000000000000000000000000000000000000000000001p-1040",
      "-1."
      "00000000000000000000000000000000000000000000000000010000000000000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000000000000000000000001p-1023",
      "-1.1p-1074",
  };
  for (const char* value : values) {
    MpfrNumber cr(300), ci(300), z(300);
    mpfr_set_str(cr, value, 2, MPFR_RNDN);
    mpfr_neg(ci, cr, MPFR_RNDN);
    const ReferenceOrbit orbit = ComputeReferenceOrbit(cr, ci, 2, {});
    ASSERT_EQ(orbit.Last, 2u) << value;
    EXPECT_EQ(Bits(orbit.Re[1]), Bits(mpfr_get_d(cr, MPFR_RNDN))) << value;
    EXPECT_EQ(Bits(orbit.Im[1]), Bits(mpfr_get_d(ci, MPFR_RNDN))) << value;
    // c^2 + c with c = x - i x: x + i (-2 x^2 - x).
    mpfr_sqr(z, cr, MPFR_RNDN);
    mpfr_mul_2ui(z, z, 1, MPFR_RNDN);
    mpfr_add(z, z, cr, MPFR_RNDN);
    EXPECT_EQ(Bits(orbit.Im[2]), Bits(-mpfr_get_d(z, MPFR_RNDN))) << value;
    EXPECT_EQ(Bits(orbit.Re[2]), Bits(mpfr_get_d(cr, MPFR_RNDN))) << value;
  }
}

// Beside a minibrot, in its period's atom domain, the orbit stops at a
// return of that period: the points of the whole orbit, as far as it goes,
// and nearer 0 there than at any iteration that is not a return. Without
// such a period, or where the orbit does not come back near enough to 0
// within MostReturnPeriods periods, the whole orbit.
TEST(ReferenceOrbit, StopsAtAReturnOnlyInItsViewPeriodsAtomDomain) {
  struct Case {
    const char* File;
    uint32_t Period;  // 0: the whole orbit
  };
  const Case cases[] = {
      {"bulb-1412-1e44.toml", 1412},
      {"1e50.toml", 2836},
      {"bulb-11380-2e152.toml", 11380},
      {"5e113.toml", 11380},
      // Where the first disk to hold 0 is larger than the orbit came to 0
      // before: the view outside that period's atom domain.
      {"1e14.toml", 0},
      {"4e533.toml", 0},
      {"misiurewicz-i-1e1086.toml", 0},
      // Just outside the cardioid, where the orbit comes back near enough
      // only after 14 periods.
      {"cusp-5684-1e102.toml", 5684},
  };
  constexpr int size = 256;
  for (const Case& c : cases) {
    const DeepLocation location = LoadTestLocation(c.File);
    const mpfr_prec_t bits = DeepPrecisionBits(location, size);
    MpfrNumber cr(bits), ci(bits);
    mpfr_set_str(cr, location.Real.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(ci, location.Imag.c_str(), 10, MPFR_RNDN);
    const ReferenceOrbit whole = ComputeReferenceOrbit(cr, ci, location.Iterations, {});
    const ReferenceOrbit stopped = ComputeReferenceOrbit(
        cr, ci, location.Iterations, {}, DeepReturnSearch(DeepPixelSpacing(location, size), size));
    EXPECT_EQ(stopped.EndsAtReturn, c.Period != 0) << c.File;
    if (c.Period == 0) {
      EXPECT_EQ(stopped.Last, whole.Last) << c.File;
      continue;
    }
    EXPECT_EQ(stopped.ViewPeriod, c.Period) << c.File;
    EXPECT_EQ(stopped.Last % c.Period, 0u) << c.File;
    EXPECT_LE(stopped.Last, MostReturnPeriods * c.Period) << c.File;
    int differ = 0, nearer = 0;
    const FloatExp end = Abs(stopped.FloatExpRe[stopped.Last], stopped.FloatExpIm[stopped.Last]);
    for (uint32_t n = 0; n <= stopped.Last; ++n) {
      differ +=
          Bits(stopped.Re[n]) != Bits(whole.Re[n]) || Bits(stopped.Im[n]) != Bits(whole.Im[n]);
      nearer +=
          n % c.Period != 0 && NonNegativeLess(Abs(whole.FloatExpRe[n], whole.FloatExpIm[n]), end);
    }
    EXPECT_EQ(differ, 0) << c.File;
    EXPECT_EQ(nearer, 0) << c.File;
    // A pinned orbit's, from its points alone, is the search's.
    const FloatExp follow = ReturnFollowRadius(stopped);
    EXPECT_TRUE(follow.M == stopped.FollowRadius.M && follow.E == stopped.FollowRadius.E) << c.File;
  }
}

// A render whose orbit ends at a return pins it with its length: the pin
// renders the same counts again, and serves ten times the cap, where the
// pixels that escaped before keep their counts.
TEST(DeepRender, AnOrbitEndingAtAReturnIsPinnedAndServesAnyCap) {
  const DeepLocation location = LoadTestLocation("bulb-1412-1e44.toml");
  DeepReference kept;  // the kept orbit's spare bits tell its pin from a fresh one
  DeepRenderOptions options;
  options.Size = 32;
  options.Keep = &kept;
  const DeepPicture picture = RenderDeep(location, options);
  ASSERT_TRUE(picture.Reference.EndsAtReturn);
  EXPECT_EQ(picture.Reference.Iterations, picture.OrbitLength);
  EXPECT_LE(picture.OrbitLength, location.Iterations / ReturnLeastRepeats);
  DeepLocation pinned = location;
  pinned.Reference = picture.Reference;
  DeepRenderOptions alone;
  alone.Size = options.Size;
  EXPECT_EQ(RenderDeep(pinned, alone).Counts, picture.Counts);
  pinned.Iterations = location.Iterations * 10;
  const DeepPicture longer = RenderDeep(pinned, alone);
  EXPECT_EQ(longer.Reference.Bits, picture.Reference.Bits);
  EXPECT_EQ(longer.OrbitLength, picture.OrbitLength);
  int moved = 0, capped = 0;
  for (size_t i = 0; i < picture.Counts.size(); ++i) {
    if (picture.Counts[i] < location.Iterations) moved += longer.Counts[i] != picture.Counts[i];
    capped += longer.Counts[i] == pinned.Iterations;
  }
  EXPECT_EQ(moved, 0);
  EXPECT_GT(capped, 0);
  // Kept, it serves the view again, but not a zoom in where the pixels that
  // still follow it at its end fill more of the picture: that step makes a
  // new orbit, the one a render of it alone makes. Deeper still, where the
  // view has no return of its own, the kept orbit serves again, as its pin
  // does.
  EXPECT_TRUE(RenderDeep(location, options).Reused);
  const DeepLocation in = DeepZoomedBy(location, 1);
  const DeepPicture step = RenderDeep(in, options);
  EXPECT_FALSE(step.Reused);
  EXPECT_EQ(step.Counts, RenderDeep(in, alone).Counts);
  DeepLocation deeper = DeepZoomedBy(location, 5);
  const DeepPicture last = RenderDeep(deeper, options);
  EXPECT_TRUE(last.Reused);
  EXPECT_EQ(last.Reference.Iterations, step.Reference.Iterations);
  deeper.Reference = last.Reference;
  EXPECT_EQ(RenderDeep(deeper, alone).Counts, last.Counts);
  // Kept from its pin, the orbit serves that zoom in no more than the fresh
  // one did.
  DeepReference fromPin;
  DeepRenderOptions pinnedOptions = options;
  pinnedOptions.Keep = &fromPin;
  pinned.Iterations = location.Iterations;
  EXPECT_FALSE(RenderDeep(pinned, pinnedOptions).Reused);
  EXPECT_FALSE(RenderDeep(in, pinnedOptions).Reused);
}

// The memory budget bounds the orbit at the iterations it holds: a budget
// of exactly what the render's orbit needs renders the very counts, one
// byte less stops the render, unfinished, at the orbit's last iteration
// but one, with what it needs. Orbits that end at a return and that escape
// (the reference searched for).
TEST(DeepRender, TheMemoryBudgetStopsTheOrbitWhereItPassesIt) {
  for (const char* name : {"5e113.toml", "window-2e13.toml"}) {
    SCOPED_TRACE(name);
    const DeepLocation location = LoadTestLocation(name);
    DeepRenderOptions options;
    options.Size = 32;
    const DeepPicture whole = RenderDeep(location, options);
    ASSERT_FALSE(whole.OverBudget);
    const uint64_t need = DeepMemoryNeed(whole.OrbitLength, whole.PrecisionBits, options.Size);
    options.MemoryBudget = need;
    const DeepPicture fits = RenderDeep(location, options);
    EXPECT_FALSE(fits.OverBudget);
    EXPECT_FALSE(fits.Cancelled);
    EXPECT_EQ(fits.Counts, whole.Counts);
    options.MemoryBudget = need - 1;
    const DeepPicture stopped = RenderDeep(location, options);
    EXPECT_TRUE(stopped.OverBudget);
    EXPECT_TRUE(stopped.Cancelled);
    EXPECT_EQ(stopped.OrbitLength, whole.OrbitLength - 1);
    EXPECT_EQ(stopped.MemoryNeeded, need);
    EXPECT_TRUE(stopped.Counts.empty());
  }
}

struct LocationCase {
  const char* Text;
  const char* Problem;  // "" for a good file, else a part of the message
};

TEST(DeepLocationFile, ReadsGoodFilesAndNamesWhatIsWrong) {
  const LocationCase cases[] = {
      {"real = \"-0.75\"\nimag = \"0.1\"\nzoom = \"5.00E113\"\niterations = 100\n", ""},
      {"# another tool's file\nreal = -0.75\nimag = 1_000.5\nzoom = 1e50\niterations = 7\n"
       "[palette]\ncolours = 3\n",
       ""},
      {"real = \"0\"\nimag = \"1\"\nzoom = 1000\niterations = 20000000\n", ""},
      {"imag = \"0\"\nzoom = \"1\"\niterations = 5\n", "no 'real'"},
      {"real = \"0\"\nzoom = \"1\"\niterations = 5\n", "no 'imag'"},
      {"real = \"0\"\nimag = \"0\"\niterations = 5\n", "no 'zoom'"},
      {"real = \"0\"\nimag = \"0\"\nzoom = \"1\"\n", "no 'iterations'"},
      {"real = \"0.1.2\"\nimag = \"0\"\nzoom = \"1\"\niterations = 5\n", "'real'"},
      {"real = \"0\"\nimag = \"-\"\nzoom = \"1\"\niterations = 5\n", "'imag'"},
      {"real = \"0\"\nimag = \"0\"\nzoom = \"1e5x\"\niterations = 5\n", "'zoom'"},
      {"real = \"0\"\nimag = \"0\"\nzoom = \"nan\"\niterations = 5\n", "'zoom'"},
      {"real = \"0\"\nimag = \"0\"\nzoom = \"0.999999999999999999999999\"\niterations = 5\n",
       "from 1"},
      {"real = \"0\"\nimag = \"0\"\nzoom = -5\niterations = 5\n", "from 1"},
      // No zoom bound but MPFR's exponents; the cap's is the machine's memory,
      // which the shell checks.
      {"real = \"0\"\nimag = \"0\"\nzoom = \"1e30000\"\niterations = 5\n", ""},
      {"real = \"0\"\nimag = \"0\"\nzoom = \"1e400000000\"\niterations = 5\n", "MPFR"},
      {"real = \"0\"\nimag = \"0\"\nzoom = \"1\"\niterations = 0\n", "from 1"},
      {"real = \"0\"\nimag = \"0\"\nzoom = \"1\"\niterations = 20000001\n", ""},
      {"real = \"0\"\nimag = \"0\"\nzoom = \"1\"\niterations = 5.0\n", "whole number"},
      {"real = true\nimag = \"0\"\nzoom = \"1\"\niterations = 5\n", "'real'"},
      {"real = \"0\"\nimag = \"0\nzoom = \"1\"\n", "not valid TOML"},
  };
  for (const LocationCase& c : cases) {
    DeepLocation location;
    const std::string error = ParseDeepLocationText(c.Text, &location);
    if (c.Problem[0] == '\0') {
      EXPECT_EQ(error, "") << c.Text;
    } else {
      EXPECT_NE(error.find(c.Problem), std::string::npos) << c.Text << " gave: " << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
  }
  // Numbers keep every digit the file gives.
  DeepLocation location;
  ASSERT_EQ(ParseDeepLocationText("real = -0.7500000000000000000000000001\nimag = 1_000.5\n"
                                  "zoom = 2E+3\niterations = 4036\n",
                                  &location),
            "");
  EXPECT_EQ(location.Real, "-0.7500000000000000000000000001");
  EXPECT_EQ(location.Imag, "1000.5");
  EXPECT_EQ(location.Zoom, "2E+3");
  EXPECT_EQ(location.Iterations, 4036u);
}

TEST(DeepGeometry, PixelCentresLieWhereTheDefinitionPutsThem) {
  const DeepLocation location{"-0.5", "0.25", "2", 10, {}};
  const int size = 4;  // d = 4 / (2 * 4) = 0.5
  EXPECT_EQ(ToDouble(DeepPixelSpacing(location, size)), 0.5);
  MpfrNumber re(200), im(200);
  DeepPixelPoint(location, size, 0, 0, re, im);
  EXPECT_EQ(mpfr_get_d(re, MPFR_RNDN), -0.5 - 1.5 * 0.5);
  EXPECT_EQ(mpfr_get_d(im, MPFR_RNDN), 0.25 + 1.5 * 0.5);
  DeepPixelPoint(location, size, 3, 2, re, im);
  EXPECT_EQ(mpfr_get_d(re, MPFR_RNDN), -0.5 + 1.5 * 0.5);
  EXPECT_EQ(mpfr_get_d(im, MPFR_RNDN), 0.25 - 0.5 * 0.5);
}

DeepLocation TipAt(const char* zoom, uint32_t cap) {
  DeepLocation location = LoadTestLocation("4e533.toml");
  location.Zoom = zoom;
  location.Iterations = cap;
  return location;
}

DeepPicture Render(const DeepLocation& location, int size, DeepNumbers numbers, int threads = 0) {
  DeepRenderOptions options;
  options.Size = size;
  options.Numbers = numbers;
  options.Threads = threads;
  return RenderDeep(location, options);
}

// Across the change from doubles to FloatExp numbers the counts stay: at
// the last zoom that takes doubles, both number types give the same
// picture, and deeper the FloatExp picture still meets the oracle.
TEST(DeepNumbers, CountsStayAcrossTheChangeOfNumberType) {
  constexpr int Size = 64;
  const DeepLocation shallower = TipAt("1.5e143", 20000);
  const DeepLocation deeper = TipAt("1.5e144", 20000);
  ASSERT_FALSE(DeepViewNeedsFloatExp(shallower, Size));
  ASSERT_TRUE(DeepViewNeedsFloatExp(deeper, Size));
  const DeepPicture doubles = Render(shallower, Size, DeepNumbers::Double);
  const DeepPicture floatExp = Render(shallower, Size, DeepNumbers::FloatExp);
  EXPECT_FALSE(doubles.InFloatExp);
  EXPECT_TRUE(floatExp.InFloatExp);
  EXPECT_EQ(doubles.Counts, floatExp.Counts);
  EXPECT_GT(floatExp.Skipped, 0u);

  const DeepPicture auto_ = Render(deeper, Size, DeepNumbers::Auto);
  EXPECT_TRUE(auto_.InFloatExp);
  EXPECT_EQ(auto_.Counts, Render(deeper, Size, DeepNumbers::Double).Counts);
  const std::vector<SamplePixel> pixels = SamplePixels(Size, 5);
  const std::vector<uint32_t> oracle = OracleCounts(deeper, Size, pixels);
  int equal = 0;
  for (size_t i = 0; i < pixels.size(); ++i)
    equal += auto_.Counts[static_cast<size_t>(pixels[i].R) * Size + pixels[i].P] == oracle[i];
  EXPECT_GE(equal, 24) << "of 25";
}

// Where the deltas are far below the double range, doubles fail and the
// FloatExp numbers do not.
TEST(DeepNumbers, DoublesFailWhereTheDeltasUnderflow) {
  constexpr int Size = 32;
  const DeepLocation location = TipAt("1e400", 120000);
  const DeepPicture floatExp = Render(location, Size, DeepNumbers::Auto);
  const DeepPicture doubles = Render(location, Size, DeepNumbers::Double);
  ASSERT_TRUE(floatExp.InFloatExp);
  EXPECT_NE(floatExp.Counts, doubles.Counts);
  const uint32_t oracle = MpfrPixelCount(location, Size, 5, 9, MpfrCountBits(location, Size));
  EXPECT_EQ(floatExp.Counts[9 * Size + 5], oracle);
}

TEST(DeepRender, EveryPixelOnceWhateverTheThreads) {
  const DeepLocation location = LoadTestLocation("5e113.toml");
  // 40 is not a whole number of tiles.
  const DeepPicture one = Render(location, 40, DeepNumbers::Auto, 1);
  const DeepPicture three = Render(location, 40, DeepNumbers::Auto, 3);
  EXPECT_EQ(one.Threads, 1);
  EXPECT_EQ(three.Threads, 3);
  EXPECT_EQ(one.Counts, three.Counts);
  uint64_t sum = 0;
  for (uint32_t count : one.Counts) {
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, location.Iterations);
    sum += count;
  }
  EXPECT_EQ(sum, one.CountSum);
  EXPECT_LE(one.Skipped, one.CountSum);
}

// What a render in passes hands its sinks: how often each pixel was
// computed, and the strides of the passes in the order they ended, each
// with the pixels computed by then.
struct PassRecord {
  std::mutex Lock;
  int Size = 0;
  std::vector<int> Computed;
  std::vector<int> Strides;
  std::vector<int> ComputedAtEnd;
};

void RecordTile(void* context, int left, int top, int width, int height,
                const DeepTileValues& values) {
  PassRecord& record = *static_cast<PassRecord*>(context);
  std::lock_guard<std::mutex> hold(record.Lock);
  const int s = values.Stride;
  for (int r = top; r < top + height; r += s) {
    for (int p = left; p < left + width; p += s) {
      if (values.Refines && r % (2 * s) == 0 && p % (2 * s) == 0) continue;
      ++record.Computed[static_cast<size_t>(r) * record.Size + p];
    }
  }
}

void RecordPass(void* context, int stride) {
  PassRecord& record = *static_cast<PassRecord*>(context);
  std::lock_guard<std::mutex> hold(record.Lock);
  record.Strides.push_back(stride);
  int computed = 0;
  for (int times : record.Computed) computed += times > 0 ? 1 : 0;
  record.ComputedAtEnd.push_back(computed);
}

// A render in passes from coarse to fine computes each pixel once, in the
// pass its place calls for, and ends with the single pass's picture: every
// count, fraction, distance and sample. Sizes that are no whole number of
// tiles, a first stride that is no power of 2, and one wider than the
// picture.
TEST(DeepRender, PassesComputeEachPixelOnceToTheSinglePassPicture) {
  struct Case {
    const char* Name;
    int Size, FirstStride, Threads, Samples;
    bool Distances;
    std::vector<int> Strides;
  };
  const Case cases[] = {
      {"5e113.toml", 100, 8, 3, 1, false, {8, 4, 2, 1}},
      {"1e14.toml", 72, 12, 2, 4, true, {8, 4, 2, 1}},
      {"1e14.toml", 5, 16, 1, 1, false, {16, 8, 4, 2, 1}},
  };
  for (const Case& c : cases) {
    const DeepLocation location = LoadTestLocation(c.Name);
    DeepRenderOptions options;
    options.Size = c.Size;
    options.Threads = c.Threads;
    options.Samples = c.Samples;
    options.Distances = c.Distances;
    const DeepPicture single = RenderDeep(location, options);
    PassRecord record;
    record.Size = c.Size;
    record.Computed.assign(static_cast<size_t>(c.Size) * c.Size, 0);
    options.FirstStride = c.FirstStride;
    options.Tiles = {&record, RecordTile};
    options.Passes = {&record, RecordPass};
    const DeepPicture passes = RenderDeep(location, options);
    const std::string name = std::string(c.Name) + " at " + std::to_string(c.Size);
    EXPECT_EQ(passes.Counts, single.Counts) << name;
    EXPECT_EQ(passes.Fractions, single.Fractions) << name;
    EXPECT_EQ(passes.DistanceX, single.DistanceX) << name;
    EXPECT_EQ(passes.DistanceY, single.DistanceY) << name;
    EXPECT_EQ(passes.SampleCounts, single.SampleCounts) << name;
    EXPECT_EQ(passes.SampleFractions, single.SampleFractions) << name;
    EXPECT_EQ(passes.CountSum, single.CountSum) << name;
    EXPECT_FALSE(passes.Cancelled) << name;
    EXPECT_EQ(record.Computed, std::vector<int>(record.Computed.size(), 1)) << name;
    EXPECT_EQ(record.Strides, c.Strides) << name;
    // Pass by pass, the pixels at multiples of its stride and no more.
    for (size_t k = 0; k < record.Strides.size(); ++k) {
      const int s = record.Strides[k];
      const int along = (c.Size + s - 1) / s;
      EXPECT_EQ(record.ComputedAtEnd[k], along * along) << name << ", stride " << s;
    }
  }
}

// Every kind of lanes the processor has (AVX2, AVX-512) gives every pixel
// the count and the skipped iterations of the one-pixel loop: with and without the table and
// rebasing, with every level dense and with the sparse levels of long orbits, in doubles and from
// FloatExp numbers, through escapes, caps and changes of number type, one
// tile's batch at a time and in a batch not a multiple of four; the same
// again with dz/dc carried, which changes no count.
// The doubles table's runs of 2, 4 and 8 iterations, dense and sparse, are
// the single steps' linear maps composed: A = prod 2 Z_j, B = sum of the
// products after each step.
TEST(BlaTable, ShortRunsComposeTheirSingleSteps) {
  const DeepLocation location = LoadTestLocation("5e113.toml");
  MpfrNumber cr(DeepPrecisionBits(location, 64)), ci(DeepPrecisionBits(location, 64));
  mpfr_set_str(cr, location.Real.c_str(), 10, MPFR_RNDN);
  mpfr_set_str(ci, location.Imag.c_str(), 10, MPFR_RNDN);
  const ReferenceOrbit orbit = ComputeReferenceOrbit(cr, ci, 4096, {});
  const FloatExp largestDc = DeepPixelSpacing(location, 64) * ToFloatExp(96.0);
  for (const int dense : {0, 1}) {
    const BlaTable<double> table = BuildBlaTables(orbit, largestDc, dense).Narrow;
    int checked = 0;
    for (int k = BlaShortestRun; k < BlaShortestSkip; ++k) {
      const int shift = table.LevelShift(k);
      for (size_t j = 0; j < table.Levels[k].size(); j += 7) {
        const size_t start = j << shift;  // the run from m = start + 1
        double ar = 1.0, ai = 0.0, br = 0.0, bi = 0.0;
        for (size_t m = start + 1; m <= start + (size_t{1} << k); ++m) {
          const double zr = 2.0 * orbit.Re[m], zi = 2.0 * orbit.Im[m];
          const double nar = zr * ar - zi * ai, nai = zr * ai + zi * ar;
          const double nbr = zr * br - zi * bi + 1.0, nbi = zr * bi + zi * br;
          ar = nar, ai = nai, br = nbr, bi = nbi;
        }
        const BlaEntry<double>& e = table.Levels[k][j];
        const double scaleA = std::abs(ar) + std::abs(ai), scaleB = std::abs(br) + std::abs(bi);
        ASSERT_NEAR(e.Ar, ar, 1e-12 * scaleA) << "level " << k << " start " << start;
        ASSERT_NEAR(e.Ai, ai, 1e-12 * scaleA) << "level " << k << " start " << start;
        ASSERT_NEAR(e.Br, br, 1e-12 * scaleB) << "level " << k << " start " << start;
        ASSERT_NEAR(e.Bi, bi, 1e-12 * scaleB) << "level " << k << " start " << start;
        ++checked;
      }
    }
    EXPECT_GT(checked, 1000) << "dense levels " << dense;
  }
}

// A pixel's dc from the reference point (cr, ci), as double-double parts
// (hi, lo), at the reference's precision.
void DoubleDoubleDc(const DeepLocation& location, int size, const SamplePixel& pixel,
                    mpfr_srcptr cr, mpfr_srcptr ci, double dcr[2], double dci[2]) {
  const mpfr_prec_t bits = mpfr_get_prec(cr);
  MpfrNumber pr(bits), pi(bits), rest(bits);
  DeepPixelPoint(location, size, pixel.P, pixel.R, pr, pi);
  mpfr_sub(pr, pr, cr, MPFR_RNDN);
  mpfr_sub(pi, pi, ci, MPFR_RNDN);
  const auto split = [&](mpfr_srcptr x, double parts[2]) {
    parts[0] = mpfr_get_d(x, MPFR_RNDN);
    mpfr_sub_d(rest, x, parts[0], MPFR_RNDN);
    parts[1] = mpfr_get_d(rest, MPFR_RNDN);
  };
  split(pr, dcr);
  split(pi, dci);
}

// A pixel computed again in double-double numbers counts the same skipping
// by the double-double runs as by plain steps alone, and the runs take it
// past most of its iterations (at 5e113 five sixths: the rest is each
// pixel's last excursion, where |delta| is past 2^-100 |Z|).
TEST(DoubleDoubleRuns, TheRedoCountsAsByPlainSteps) {
  const DeepLocation location = LoadTestLocation("5e113.toml");
  constexpr int size = 64;
  const mpfr_prec_t bits = MpfrCountBits(location, size);
  MpfrNumber cr(bits), ci(bits);
  mpfr_set_str(cr, location.Real.c_str(), 10, MPFR_RNDN);
  mpfr_set_str(ci, location.Imag.c_str(), 10, MPFR_RNDN);
  const DoubleDoubleOrbit orbit = ComputeDoubleDoubleOrbit(cr, ci, location.Iterations);
  const double spacing = ToDouble(DeepPixelSpacing(location, size));
  const DoubleDoubleRuns runs = BuildDoubleDoubleRuns(orbit, spacing * size * 1.5);
  int compared = 0;
  uint64_t iterations = 0, taken = 0;
  for (const SamplePixel& pixel : SamplePixels(size, 8)) {
    double dcr[2], dci[2];
    DoubleDoubleDc(location, size, pixel, cr, ci, dcr, dci);
    const DeepRedo skipping =
        RedoInDoubleDouble(orbit, &runs, dcr, dci, location.Iterations, false, spacing);
    const DeepRedo plain =
        RedoInDoubleDouble(orbit, nullptr, dcr, dci, location.Iterations, false, spacing);
    if (!skipping.Sure || !plain.Sure) continue;
    EXPECT_EQ(skipping.Count, plain.Count) << pixel.P << ", " << pixel.R;
    EXPECT_EQ(plain.Steps, plain.Count);
    iterations += plain.Count;
    taken += skipping.Steps + skipping.Runs;
    ++compared;
  }
  EXPECT_GE(compared, 60);
  EXPECT_LT(taken * 4, iterations) << "steps and runs taken of " << iterations << " iterations";
}

// A second-order double-double run is its steps taken plainly in
// double-double, within what the redo's bound takes for it (2^-98 of its
// terms' sizes an iteration), where the linear run of the same steps is off
// by its square: a table of levels and starts at 5e113, each run for the
// picture's dc and for dc 2^60 and 2^120 times as large (where the terms
// in dc matter), from delta 0 and half its radius in four directions.
TEST(DoubleDoubleRuns, ASecondOrderRunIsItsStepsInDoubleDouble) {
  const DeepLocation location = LoadTestLocation("5e113.toml");
  constexpr int size = 64;
  MpfrNumber cr(MpfrCountBits(location, size)), ci(MpfrCountBits(location, size));
  mpfr_set_str(cr, location.Real.c_str(), 10, MPFR_RNDN);
  mpfr_set_str(ci, location.Imag.c_str(), 10, MPFR_RNDN);
  const DoubleDoubleOrbit orbit = ComputeDoubleDoubleOrbit(cr, ci, location.Iterations);
  struct Case {
    int Level;
    size_t FirstStart, Every;  // the runs j = FirstStart, FirstStart + Every, ...
  };
  const Case cases[] = {{2, 0, 97}, {3, 5, 61}, {5, 1, 23}, {8, 0, 7}, {11, 0, 1}, {14, 0, 1}};
  for (const double scale : {1.0, 0x1p120, 0x1p200, 0x1p300}) {
    const double largestDc = ToDouble(DeepPixelSpacing(location, size)) * size * 1.5 * scale;
    const DoubleDoubleRuns runs = BuildDoubleDoubleRuns(orbit, largestDc);
    ASSERT_EQ(runs.QuadraticShortest, DoubleDoubleShortestRun);
    int checked = 0, longer = 0;
    for (const Case& test : cases) {
      const int k = test.Level;
      ASSERT_LT(k, static_cast<int>(runs.Quadratic.size()));
      for (size_t j = test.FirstStart; j < runs.Quadratic[k].size(); j += test.Every) {
        const DoubleDoubleRun& e = runs.Levels[k][j];
        const DoubleDoubleQuadraticRun& q = runs.Quadratic[k][j];
        if (!(q.Radius > 0.0)) continue;
        if (q.Radius > 16.0 * e.Radius) ++longer;
        for (int direction = 0; direction < 5; ++direction) {
          const double angle = 0.7 + 1.6 * direction, reach = direction == 4 ? 0.0 : 0.5;
          const DoubleDouble xr{reach * q.Radius * cos(angle), 0.0};
          const DoubleDouble xi{reach * q.Radius * sin(angle), 0.0};
          const DoubleDouble dr{largestDc * cos(2.0 * angle) * 0.999, 0.0};
          const DoubleDouble di{largestDc * sin(2.0 * angle) * 0.999, 0.0};
          // Plainly, from m = 1 + j 2^k.
          DoubleDouble pr = xr, pi = xi;
          const size_t from = 1 + (j << k);
          for (size_t m = from; m < from + (size_t{1} << k); ++m) {
            const DoubleDouble zr{orbit.ReHi[m], orbit.ReLo[m]}, zi{orbit.ImHi[m], orbit.ImLo[m]};
            const DoubleDouble tr = Twice(zr) + pr, ti = Twice(zi) + pi;
            const DoubleDouble nr = tr * pr - ti * pi + dr, ni = tr * pi + ti * pr + di;
            pr = nr;
            pi = ni;
          }
          // By the run: its linear part, then its second-order terms.
          const DoubleDouble ar{e.ArHi, e.ArLo}, ai{e.AiHi, e.AiLo};
          const DoubleDouble br{e.BrHi, e.BrLo}, bi{e.BiHi, e.BiLo};
          const DoubleDouble lr = ar * xr - ai * xi + (br * dr - bi * di);
          const DoubleDouble li = ar * xi + ai * xr + (br * di + bi * dr);
          const std::complex<double> x(xr.Hi, xi.Hi), c(dr.Hi, di.Hi);
          const std::complex<double> second = std::complex<double>(q.Cr, q.Ci) * x * x +
                                              std::complex<double>(q.Dr, q.Di) * x * c +
                                              std::complex<double>(q.Er, q.Ei) * c * c;
          const DoubleDouble sr = lr + DoubleDouble{second.real(), 0.0};
          const DoubleDouble si = li + DoubleDouble{second.imag(), 0.0};
          const double xs = std::abs(x), cs = std::abs(c);
          const double terms = e.ASize * xs + e.BSize * cs + q.CSize * xs * xs + q.DSize * xs * cs +
                               q.ESize * cs * cs;
          const double allowed = static_cast<double>(size_t{1} << k) * 0x1p-98 * terms;
          const DoubleDouble offR = sr - pr, offI = si - pi;
          const DoubleDouble linearR = lr - pr, linearI = li - pi;
          const double off = std::hypot(offR.Hi, offI.Hi);
          const double linearOff = std::hypot(linearR.Hi, linearI.Hi);
          EXPECT_LE(off, allowed) << "dc " << largestDc << " level " << k << " start " << j
                                  << " direction " << direction;
          // The second-order terms matter here: without them the run is off
          // by far more than the bound takes.
          if (q.Radius > 16.0 * e.Radius && direction < 4) {
            EXPECT_GT(linearOff, 1e6 * allowed) << "level " << k << " start " << j;
          }
          ++checked;
        }
      }
    }
    EXPECT_GT(checked, 200) << "dc " << largestDc;
    EXPECT_GT(longer, 20) << "dc " << largestDc << ": runs 16 times the linear one's radius";
  }
}

// The redo counts the same with the second-order runs as with the linear
// ones alone and with a budget that holds only their longest levels, and
// with them takes fewer plain steps: a pixel's last excursion, where
// |delta| is past 2^-100 |Z|, in runs.
TEST(DoubleDoubleRuns, TheSecondOrderRunsCountAsTheLinearOnes) {
  const DeepLocation location = LoadTestLocation("5e113.toml");
  constexpr int size = 64;
  const mpfr_prec_t bits = MpfrCountBits(location, size);
  MpfrNumber cr(bits), ci(bits);
  mpfr_set_str(cr, location.Real.c_str(), 10, MPFR_RNDN);
  mpfr_set_str(ci, location.Imag.c_str(), 10, MPFR_RNDN);
  const DoubleDoubleOrbit orbit = ComputeDoubleDoubleOrbit(cr, ci, location.Iterations);
  const double spacing = ToDouble(DeepPixelSpacing(location, size));
  const DoubleDoubleRuns both = BuildDoubleDoubleRuns(orbit, spacing * size * 1.5);
  DoubleDoubleRuns linear = both;
  linear.Quadratic.clear();
  // A budget for the levels from 2^10 up only.
  size_t longBytes = 0;
  for (size_t k = 10; k < both.Quadratic.size(); ++k)
    longBytes += both.Quadratic[k].size() * sizeof(DoubleDoubleQuadraticRun);
  const DoubleDoubleRuns longOnly = BuildDoubleDoubleRuns(orbit, spacing * size * 1.5, longBytes);
  ASSERT_EQ(longOnly.QuadraticShortest, 10);
  for (size_t k = 10; k < both.Quadratic.size(); ++k) {
    ASSERT_EQ(longOnly.Quadratic[k].size(), both.Quadratic[k].size());
    if (!both.Quadratic[k].empty()) {
      EXPECT_EQ(memcmp(longOnly.Quadratic[k].data(), both.Quadratic[k].data(),
                       both.Quadratic[k].size() * sizeof(DoubleDoubleQuadraticRun)),
                0)
          << "level " << k;
    }
  }
  int compared = 0;
  uint64_t linearSteps = 0, steps = 0, quadraticRuns = 0, longRuns = 0;
  for (const SamplePixel& pixel : SamplePixels(size, 8)) {
    double dcr[2], dci[2];
    DoubleDoubleDc(location, size, pixel, cr, ci, dcr, dci);
    const DeepRedo second =
        RedoInDoubleDouble(orbit, &both, dcr, dci, location.Iterations, false, spacing);
    const DeepRedo first =
        RedoInDoubleDouble(orbit, &linear, dcr, dci, location.Iterations, false, spacing);
    const DeepRedo longer =
        RedoInDoubleDouble(orbit, &longOnly, dcr, dci, location.Iterations, false, spacing);
    if (!second.Sure || !first.Sure || !longer.Sure) continue;
    EXPECT_EQ(second.Count, first.Count) << pixel.P << ", " << pixel.R;
    EXPECT_EQ(longer.Count, first.Count) << pixel.P << ", " << pixel.R;
    EXPECT_EQ(first.QuadraticRuns, 0u);
    linearSteps += first.Steps;
    steps += second.Steps;
    quadraticRuns += second.QuadraticRuns;
    longRuns += longer.QuadraticRuns;
    ++compared;
  }
  EXPECT_GE(compared, 60);
  EXPECT_GT(quadraticRuns, 0u);
  EXPECT_GT(longRuns, 0u);
  EXPECT_LT(steps * 2, linearSteps) << "plain steps with the second-order runs and without";
}

// Built without the FloatExp table, for pictures in doubles, the doubles
// table and the second-order runs are what a build of both makes, byte for
// byte, dense and sparse, and the FloatExp table is empty.
TEST(BlaTable, TheDoublesTableIsTheSameWithoutTheFloatExpTable) {
  const DeepLocation location = LoadTestLocation("5e113.toml");
  MpfrNumber cr(DeepPrecisionBits(location, 64)), ci(DeepPrecisionBits(location, 64));
  mpfr_set_str(cr, location.Real.c_str(), 10, MPFR_RNDN);
  mpfr_set_str(ci, location.Imag.c_str(), 10, MPFR_RNDN);
  const ReferenceOrbit orbit = ComputeReferenceOrbit(cr, ci, 20000, {});
  const FloatExp largestDc = DeepPixelSpacing(location, 64) * ToFloatExp(96.0);
  const auto same = [](const auto& a, const auto& b) {
    return a.size() == b.size() &&
           (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
  };
  for (const int dense : {0, 1}) {
    const BlaTables both = BuildBlaTables(orbit, largestDc, dense, {}, BlaParts{true, true});
    const BlaTables narrow = BuildBlaTables(orbit, largestDc, dense, {}, BlaParts{false, true});
    EXPECT_TRUE(narrow.FloatExps.Levels.empty() && narrow.FloatExps.ChainStart.empty() &&
                narrow.FloatExps.ChainRadius2.empty());
    ASSERT_EQ(both.Narrow.Levels.size(), narrow.Narrow.Levels.size());
    ASSERT_GT(both.Narrow.Levels.size(), size_t{BlaShortestSkip + 2});
    for (size_t k = 0; k < both.Narrow.Levels.size(); ++k)
      EXPECT_TRUE(same(both.Narrow.Levels[k], narrow.Narrow.Levels[k])) << "level " << k;
    EXPECT_TRUE(same(both.Narrow.ChainRadius2, narrow.Narrow.ChainRadius2));
    EXPECT_TRUE(same(both.Narrow.ChainStart, narrow.Narrow.ChainStart));
    EXPECT_TRUE(same(both.Narrow.StepRows, narrow.Narrow.StepRows));
    EXPECT_TRUE(same(both.Quadratic.Runs, narrow.Quadratic.Runs));
  }
}

long double Long(double x) { return x; }
long double Long(FloatExp x) { return std::ldexp(static_cast<long double>(x.M), int(x.E)); }

// The four deltas a run is tried from, by at: at 0.999 of its radius, or
// as small as dc (|dc| = d), each with a dc of its own direction.
struct RunTrial {
  long double Size;
  std::complex<long double> Delta, Dc;
};
RunTrial TrialFor(int at, long double radius, long double d) {
  const long double angle = 0.7L + 1.6L * at;
  const long double size = at % 2 == 0 ? 0.999L * radius : d;
  return RunTrial{size, std::polar(size, angle), std::polar(d, 2.0L * angle + 0.3L)};
}

// The delta after plain steps from m = first to end - 1 in long doubles,
// and what dropping half an ulp of each step's linear term may amount to,
// carried through the steps after it: a run may differ by twice that.
struct PlainSteps {
  std::complex<long double> Delta;
  long double Budget;
};
PlainSteps StepPlainly(const ReferenceOrbit& orbit, size_t first, size_t end,
                       const RunTrial& trial) {
  PlainSteps plain{trial.Delta, 0.0L};
  for (size_t m = first; m < end; ++m) {
    const std::complex<long double> z(Long(orbit.FloatExpRe[m]), Long(orbit.FloatExpIm[m]));
    plain.Budget = std::abs(2.0L * (z + plain.Delta)) * plain.Budget +
                   0x1p-53L * std::abs(2.0L * z * plain.Delta);
    plain.Delta = 2.0L * z * plain.Delta + plain.Delta * plain.Delta + trial.Dc;
  }
  return plain;
}

// A second-order run, from a delta at its radius or as small as dc, gives
// what its plain steps give to within their own rounding: the composed
// coefficients, dense and sparse, and the radius that keeps what they drop
// below half an ulp a step. At 1e14 dc is large enough beside delta for
// its terms to count.
TEST(QuadraticRuns, SkipAsTheirPlainStepsWithinTheirRadius) {
  for (const char* name : {"1e14.toml", "5e113.toml"}) {
    const DeepLocation location = LoadTestLocation(name);
    MpfrNumber cr(DeepPrecisionBits(location, 64)), ci(DeepPrecisionBits(location, 64));
    mpfr_set_str(cr, location.Real.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(ci, location.Imag.c_str(), 10, MPFR_RNDN);
    const ReferenceOrbit orbit = ComputeReferenceOrbit(cr, ci, 4096, {});
    const FloatExp largestDc = DeepPixelSpacing(location, 64) * ToFloatExp(96.0);
    const long double d = ToDouble(largestDc);
    for (const int denseTop : {0, -1}) {  // sparse, and as dense as the budget allows
      ThreadTeam team;
      const QuadraticRuns runs = BuildQuadraticRuns(orbit, largestDc, team, denseTop);
      ASSERT_EQ(runs.DenseTop == 0, denseTop == 0);
      int checked = 0;
      for (int k = QuadraticShortestRun; k <= runs.Top(); ++k) {
        const size_t length = size_t{1} << k;
        const size_t stride = runs.LevelSize(k) > 1000 ? 5 : 1;
        for (size_t j = 0; j < runs.LevelSize(k); j += stride) {
          const QuadraticRun& q = runs.Level(k)[j];
          if (q.Radius2 == 0.0) continue;
          const size_t start = j << runs.Shift(k);  // the run from m = start + 1
          const long double radius = std::sqrt(static_cast<long double>(q.Radius2));
          for (int at = 0; at < 4; ++at) {
            const RunTrial trial = TrialFor(at, radius, d);
            const std::complex<long double>&delta = trial.Delta, &dc = trial.Dc;
            const PlainSteps plain = StepPlainly(orbit, start + 1, start + length + 1, trial);
            const std::complex<long double> a(q.Ar, q.Ai), b(q.Br, q.Bi), c(q.Cr, q.Ci),
                dd(q.Dr, q.Di), e(q.Er, q.Ei);
            const std::complex<long double> skipped =
                a * delta + b * dc + c * delta * delta + dd * delta * dc + e * dc * dc;
            // A term of the second order dropped or wrong would show as
            // 2^-30 of delta or more.
            ASSERT_LE(std::abs(skipped - plain.Delta), 2.0L * plain.Budget)
                << name << " level " << k << " start " << start << " delta " << trial.Size;
            ++checked;
          }
        }
      }
      EXPECT_GT(checked, 0) << name << " dense to " << denseTop;
    }
  }
}

// A third-order run, from a delta at its radius or as small as dc, gives
// what its plain steps give to within their own rounding: the composed
// coefficients and the radii that keep what each step drops below half an
// ulp of its linear term. From a delta as small as dc, dc's terms count;
// beside the period-11380 view's orbit its approaches to 0 end runs. (At
// 1e14, dc is too large beside the deltas they would hold for: none.)
TEST(CubicRuns, SkipAsTheirPlainStepsWithinTheirRadius) {
  for (const char* name : {"1e50.toml", "5e113.toml", "bulb-11380-2e152.toml"}) {
    const DeepLocation location = LoadTestLocation(name);
    MpfrNumber cr(DeepPrecisionBits(location, 64)), ci(DeepPrecisionBits(location, 64));
    mpfr_set_str(cr, location.Real.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(ci, location.Imag.c_str(), 10, MPFR_RNDN);
    const ReferenceOrbit orbit = ComputeReferenceOrbit(cr, ci, 4096, {});
    const FloatExp largestDc = DeepPixelSpacing(location, 64) * ToFloatExp(96.0);
    const long double d = Long(largestDc);
    ThreadTeam team;
    const CubicRuns runs = BuildCubicRuns(orbit, largestDc, team);
    ASSERT_EQ(runs.Starts, orbit.Last - 1u) << name;
    const size_t length = size_t{1} << CubicLevel;
    int checked = 0, valid = 0;
    for (size_t start = 0; start < runs.Starts; ++start) {
      const CubicRun& q = runs.Runs[start];
      EXPECT_EQ(q.Radius2, runs.Radius2[start]);
      if (start + length >= orbit.Last) {
        EXPECT_EQ(q.Radius2, 0.0) << name << " start " << start;
      }
      if (q.Radius2 == 0.0) continue;
      ++valid;
      const long double radius = std::sqrt(static_cast<long double>(q.Radius2));
      for (int at = 0; at < 4; ++at) {
        const RunTrial trial = TrialFor(at, radius, d);
        if (trial.Size * trial.Size < q.Low2) continue;
        const std::complex<long double>&delta = trial.Delta, &dc = trial.Dc;
        const PlainSteps plain = StepPlainly(orbit, start + 1, start + length + 1, trial);
        std::complex<long double> k[9];
        for (int t = 0; t < 9; ++t) k[t] = {q.K[2 * t], q.K[2 * t + 1]};
        const std::complex<long double> skipped =
            k[0] * delta + k[1] * dc + k[2] * delta * delta + k[3] * delta * dc + k[4] * dc * dc +
            k[5] * delta * delta * delta + k[6] * delta * delta * dc + k[7] * delta * dc * dc +
            k[8] * dc * dc * dc;
        // A term of the third order dropped or wrong would show as 2^-20
        // of delta or more.
        ASSERT_LE(std::abs(skipped - plain.Delta), 2.0L * plain.Budget)
            << name << " start " << start << " delta " << trial.Size;
        ++checked;
      }
    }
    EXPECT_GT(checked, 0) << name;
    EXPECT_GT(valid, 0) << name;
  }
}

// Checks each landing's runs against plain steps in long doubles; the runs
// checked, and in *landed the landings.
template <typename T>
int CheckLandingRuns(const char* name, const ReferenceOrbit& orbit, FloatExp largestDc,
                     const LandingRuns<T>& landings, int* landed) {
  const long double d = Long(largestDc);
  int checked = 0;
  *landed = 0;
  for (size_t start = 0; start < landings.At.size(); ++start) {
    if (landings.At[start] == 0) continue;
    ++*landed;
    const uint32_t i = landings.At[start] - 1;
    for (uint32_t k = landings.First[i]; k < landings.First[i + 1]; ++k) {
      const LandingRun<T>& run = landings.Runs[k];
      EXPECT_GE(run.Length, LandingShortestRun);
      EXPECT_LE(start + run.Length, orbit.Last);
      if (k > landings.First[i]) {
        EXPECT_GT(run.Length, landings.Runs[k - 1].Length);
        EXPECT_LE(Long(run.Radius2), Long(landings.Runs[k - 1].Radius2));
      }
      const long double radius = std::sqrt(Long(run.Radius2));
      for (int at = 0; at < 4; ++at) {
        const RunTrial trial = TrialFor(at, radius, d);
        const PlainSteps plain = StepPlainly(orbit, start, start + run.Length, trial);
        const std::complex<long double> a(Long(run.Ar), Long(run.Ai)),
            b(Long(run.Br), Long(run.Bi));
        const long double error = std::abs(a * trial.Delta + b * trial.Dc - plain.Delta);
        EXPECT_LE(error, 2.0L * plain.Budget)
            << name << " landing " << start << " length " << run.Length << " delta " << trial.Size;
        if (error > 2.0L * plain.Budget) return checked;
        ++checked;
      }
    }
  }
  return checked;
}

// A landing run, from a delta at its radius or as small as dc, gives what
// its plain steps give to within their own rounding: the composed
// coefficients, and the radius that keeps each step's dropped delta^2
// below half an ulp. At 5e113, and beside deep minibrots, where the orbit
// comes near 0 once a period: in doubles, and in FloatExp numbers past
// their range.
TEST(LandingRuns, SkipAsTheirPlainStepsWithinTheirRadius) {
  const struct {
    const char* Name;
    uint32_t Iterations;
    bool InFloatExp;
    int Landings;  // at least
  } cases[] = {{"5e113.toml", 20000, false, 1},
               {"bulb-5684-1e101.toml", 20000, false, 3},
               {"bulb-11380-2e152.toml", 40000, true, 3}};
  for (const auto& c : cases) {
    const DeepLocation location = LoadTestLocation(c.Name);
    MpfrNumber cr(DeepPrecisionBits(location, 64)), ci(DeepPrecisionBits(location, 64));
    mpfr_set_str(cr, location.Real.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(ci, location.Imag.c_str(), 10, MPFR_RNDN);
    const ReferenceOrbit orbit = ComputeReferenceOrbit(cr, ci, c.Iterations, {});
    const FloatExp largestDc = DeepPixelSpacing(location, 64) * ToFloatExp(96.0);
    // As a picture's tables have them: composed of the table's runs.
    const BlaTables tables = BuildBlaTables(orbit, largestDc, 0, {}, BlaParts{c.InFloatExp, true});
    int landed = 0, checked = 0;
    if (c.InFloatExp) {
      ASSERT_FALSE(tables.FloatExpLanding.At.empty()) << c.Name;
      EXPECT_NE(tables.FloatExpLanding.At[1], 0u) << c.Name;  // where a rebase lands
      checked = CheckLandingRuns(c.Name, orbit, largestDc, tables.FloatExpLanding, &landed);
    } else {
      ASSERT_FALSE(tables.Landing.At.empty()) << c.Name;
      EXPECT_NE(tables.Landing.At[1], 0u) << c.Name;
      checked = CheckLandingRuns(c.Name, orbit, largestDc, tables.Landing, &landed);
    }
    EXPECT_GE(landed, c.Landings) << c.Name;
    EXPECT_GT(checked, 8 * landed) << c.Name;
  }
}

TEST(DeepLanes, EveryPixelAsTheOnePixelLoopGivesIt) {
  const CpuFeatures cpu = ReadCpuFeatures();
  std::vector<DeepLanes> kernels;
  if (cpu.Avx2) kernels.push_back(DeepLanes::Avx2);
  if (cpu.Avx512) kernels.push_back(DeepLanes::Avx512);
  if (kernels.empty()) GTEST_SKIP() << "no AVX2";
  struct Case {
    DeepLocation Location;
    int Size;
    bool Table, Rebase, InFloatExp;
    int DenseLevels;      // 0: the table's own choice
    bool Cycles = false;  // pixels end by their cycles
  };
  const Case cases[] = {
      {LoadTestLocation("1e14.toml"), 48, false, true, false, 0},
      {LoadTestLocation("5e113.toml"), 40, true, true, false, 0},
      {LoadTestLocation("5e113.toml"), 40, true, false, false, 0},
      {LoadTestLocation("1e50.toml"), 40, true, true, false, 0},
      {LoadTestLocation("1e50.toml"), 40, true, true, false, 1},
      {TipAt("1.5e143", 20000), 40, true, true, true, 0},
      {LoadTestLocation("4e533.toml"), 32, true, true, true, 0},
      {LoadTestLocation("4e533.toml"), 32, true, true, true, 3},
      {LoadTestLocation("misiurewicz-i-1e1086.toml"), 32, true, true, true, 0},
      // Beside a deep minibrot, where most skips are followed by short runs,
      // and at its cusp, where pixels land once a period for many periods;
      // and past the doubles, where pixels stay in FloatExp numbers from
      // one period's landing to the next.
      {LoadTestLocation("bulb-5684-1e101.toml"), 12, true, true, false, 0},
      {LoadTestLocation("cusp-5684-1e102.toml"), 12, true, true, false, 0},
      {LoadTestLocation("bulb-11380-2e152.toml"), 12, true, true, true, 0},
      // The whole set with a deep view's cap, where pixels inside end by
      // their cycles, in the lanes and in the one-pixel loop (no run of the
      // table is valid there).
      {LoadTestLocation("1e14-out-to-1.toml"), 32, false, true, false, 0, true},
  };
  for (const Case& c : cases) {
    const int size = c.Size;
    MpfrNumber cr(DeepPrecisionBits(c.Location, size)), ci(DeepPrecisionBits(c.Location, size));
    mpfr_set_str(cr, c.Location.Real.c_str(), 10, MPFR_RNDN);
    mpfr_set_str(ci, c.Location.Imag.c_str(), 10, MPFR_RNDN);
    // The orbit a render takes: those beside the minibrots end at a return.
    const FloatExp spacing = DeepPixelSpacing(c.Location, size);
    const ReferenceOrbit orbit =
        ComputeReferenceOrbit(cr, ci, c.Location.Iterations, {}, DeepReturnSearch(spacing, size));
    const FloatExp largestDc = spacing * ToFloatExp(static_cast<double>(size)) * ToFloatExp(1.5);
    // The parts a render makes: pictures in doubles have landing runs.
    const BlaTables tables =
        BuildBlaTables(orbit, largestDc, c.DenseLevels, {}, BlaParts{c.InFloatExp, true});
    DeepPixelSetup setup =
        MakeDeepPixelSetup(orbit, c.Table ? &tables : nullptr, c.Location.Iterations, c.InFloatExp,
                           FastestDeepLanes(ReadCpuFeatures()));
    setup.Rebase = c.Rebase;
    std::vector<FloatExp> dcr, dci;
    for (int r = 0; r < size; ++r) {
      for (int p = 0; p < size; ++p) {
        dcr.push_back(ToFloatExp(DeepPixelOffset(p, size)) * spacing);
        dci.push_back(-(ToFloatExp(DeepPixelOffset(r, size)) * spacing));
      }
    }
    setup.Spacing = spacing;
    const int pixels = size * size;
    // Without the error bound; with it, pixels in doubt going on, noted;
    // or ending where the doubt arose.
    for (const int mode : {0, 1, 2}) {
      const bool stop = mode == 2;
      setup.CarryBound = mode == 1;
      setup.StopAtDoubt = stop;
      // Without and with dz/dc: the same counts, fractions and distances.
      std::vector<DeepPixelOutcome> lanes(pixels), single(pixels), withoutDistances;
      for (const bool distances : {false, true}) {
        setup.Distances = distances;
        setup.Lanes = DeepLanes::None;
        IterateDeepPixels(setup, dcr.data(), dci.data(), pixels, single.data());
        int differ = 0, escaped = 0, countsMoved = 0, cycled = 0, doubtful = 0;
        uint64_t skipped = 0;
        for (const DeepLanes kernel : kernels) {
          setup.Lanes = kernel;
          for (int first = 0; first < pixels; first += 253) {
            const int count = pixels - first < 253 ? pixels - first : 253;
            IterateDeepPixels(setup, &dcr[first], &dci[first], count, &lanes[first]);
          }
          for (int i = 0; i < pixels; ++i) {
            differ += lanes[i].Count != single[i].Count || lanes[i].Skipped != single[i].Skipped ||
                      lanes[i].Fraction != single[i].Fraction ||
                      lanes[i].DistanceX != single[i].DistanceX ||
                      lanes[i].DistanceY != single[i].DistanceY ||
                      lanes[i].Cycled != single[i].Cycled ||
                      lanes[i].Doubtful != single[i].Doubtful;
            doubtful += single[i].Doubtful ? 1 : 0;
          }
        }
        for (int i = 0; i < pixels; ++i) {
          escaped += single[i].Count < setup.Cap;
          skipped += single[i].Skipped;
          cycled += single[i].Cycled;
          if (distances) {
            countsMoved += single[i].Count != withoutDistances[i].Count ||
                           single[i].Fraction != withoutDistances[i].Fraction;
          }
        }
        EXPECT_EQ(differ, 0) << c.Location.Zoom << " table " << c.Table << " rebase " << c.Rebase
                             << " dense levels " << c.DenseLevels << " distances " << distances
                             << " bound " << mode << " doubtful " << doubtful;
        if (mode == 0) {
          EXPECT_EQ(doubtful, 0) << "none noted without the bound";
        }
        EXPECT_EQ(countsMoved, 0) << c.Location.Zoom;
        EXPECT_GT(escaped, 0) << c.Location.Zoom;
        EXPECT_EQ(skipped > 0, c.Table) << c.Location.Zoom;
        if (c.Cycles) {
          EXPECT_GT(cycled, size) << "of " << pixels;
        }
        withoutDistances = single;
      }
    }
  }
}

TEST(DeepColour, TheRampRepeatsEvery255CountsAndTheCapIsBlack) {
  const uint32_t black = ColourRamp(255);
  EXPECT_EQ(DeepColour(4036, 4036), black);
  for (uint32_t count = 1; count < 600; ++count) {
    EXPECT_EQ(DeepColour(count, 4036), ColourRamp(count % 255));
    EXPECT_EQ(DeepColour(count + 255, 4036), DeepColour(count, 4036));
  }
  EXPECT_NE(DeepColour(4035, 4036), black);
}

}  // namespace

TEST(DeepKeyframes, EveryFactorOf2OutToZoom1) {
  struct Case {
    const char* Zoom;
    int Count;
    const char* Second;  // keyframe 1's zoom
  } cases[] = {
      {"1", 1, nullptr},         {"1.5", 2, "1"},        {"2", 2, "1"},
      {"4", 3, "0.2e1"},         {"1e14", 48, "0.5e14"}, {"3e0", 3, "0.15e1"},
      {"1.00E14", 48, "0.5e14"},
  };
  for (const Case& c : cases) {
    const DeepLocation location{"-0.75", "0.1", c.Zoom, 100, {}};
    EXPECT_EQ(DeepKeyframeCount(location), c.Count) << c.Zoom;
    EXPECT_EQ(DeepKeyframe(location, 0).Zoom, c.Zoom);
    if (c.Second != nullptr) {
      EXPECT_EQ(DeepKeyframe(location, 1).Zoom, c.Second) << c.Zoom;
    }
    EXPECT_EQ(DeepKeyframe(location, c.Count - 1).Zoom, c.Count > 1 ? "1" : c.Zoom);
  }
  // Digits past a double's are kept: 1 + 2^-100, halved.
  const DeepLocation fine{"0", "0", "1.0000000000000000000000000000007888609052210118054", 10, {}};
  EXPECT_EQ(DeepKeyframeCount(fine), 2);
  const DeepLocation deep{"0", "0", "3e1000", 10, {}};
  EXPECT_EQ(DeepKeyframeCount(deep), 3325);  // 2^3323 < 3e1000 < 2^3324
  EXPECT_EQ(DeepKeyframe(deep, 3324).Zoom, "1");
  EXPECT_NEAR(DeepKeyframeDoublings(deep, 3324), 3323.513, 0.001);
}

// A zoom out pinned to the kept orbit, with the wider reach, keeps the
// orbit and makes the table: the counts of a render of the pinned location
// made afresh, which computes the orbit again.
TEST(DeepKeyframes, TheKeptOrbitServesAZoomOutWithATableOfItsOwn) {
  DeepLocation location;
  ASSERT_EQ(ReadDeepLocationFile(std::string(ZENTROLUX_LOCATIONS) + "/1e14.toml", &location), "");
  DeepReference kept;
  DeepRenderOptions options;
  options.Size = 48;
  options.Keep = &kept;
  const DeepPicture first = RenderDeep(location, options);
  EXPECT_FALSE(first.ReusedOrbit);
  for (int k : {1, 9, 47}) {
    DeepLocation out = DeepKeyframe(location, k);
    out.Reference = DeepPinForView(first.Reference, out, options.Size);
    EXPECT_NE(out.Reference.Reach, first.Reference.Reach);
    const DeepPicture kept = RenderDeep(out, options);
    EXPECT_TRUE(kept.ReusedOrbit) << k;
    EXPECT_EQ(kept.Reference.Real, first.Reference.Real);
    DeepRenderOptions alone = options;
    alone.Keep = nullptr;
    const DeepPicture fresh = RenderDeep(out, alone);
    EXPECT_FALSE(fresh.ReusedOrbit);
    EXPECT_EQ(kept.Counts, fresh.Counts) << k;
  }
}

// A reference kept from a picture in doubles serves a zoom in past their
// range, in FloatExp numbers, where its spare bits reach: its table was made
// with the FloatExp part for that. One made for doubles alone does not.
TEST(DeepKeyframes, AKeptTableServesAZoomPastTheDoublesOnlyIfItHasItsFloatExpPart) {
  constexpr int size = 48;
  DeepLocation location = LoadTestLocation("4e533.toml");
  location.Zoom = "1e140";  // spacing 2^-468: doubles; 2^20 deeper, FloatExp
  location.Iterations = 20000;
  const DeepLocation deeper = DeepZoomedBy(location, 20);
  ASSERT_FALSE(DeepViewNeedsFloatExp(location, size));
  ASSERT_TRUE(DeepViewNeedsFloatExp(deeper, size));
  for (const DeepNumbers first : {DeepNumbers::Auto, DeepNumbers::Double}) {
    DeepReference kept;
    DeepRenderOptions options;
    options.Size = size;
    options.Keep = &kept;
    options.Numbers = first;
    RenderDeep(location, options);
    options.Numbers = DeepNumbers::Auto;
    const DeepPicture step = RenderDeep(deeper, options);
    EXPECT_TRUE(step.InFloatExp);
    EXPECT_EQ(step.Reused, first == DeepNumbers::Auto);
    EXPECT_FALSE(kept.Tables.FloatExps.Levels.empty());
    DeepLocation pinned = deeper;
    pinned.Reference = step.Reference;
    DeepRenderOptions fresh;
    fresh.Size = size;
    EXPECT_EQ(RenderDeep(pinned, fresh).Counts, step.Counts);
  }
}
