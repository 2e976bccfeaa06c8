// The deep engine's counts against plain per-pixel MPFR iteration, from
// 1e14 to far past the double range and on views as hard as the public
// benchmarks (long orbits beside deep minibrots); with the table and
// rebasing, without the table, without rebasing, and with the sparse table
// of long orbits, each as a row of one table.
#include <gtest/gtest.h>
#include <math.h>

#include "engine/deep/location/deep_geometry.h"
#include "engine/deep/location/deep_keyframes.h"
#include "engine/deep/picture/deep_render.h"
#include "engine/deep/pixels/deep_pixel.h"
#include "tests/deep_test_support.h"

namespace {

// A picture and the pixels of it that are compared.
struct Sample {
  int Size;
  int Across;         // Across^2 pixels spread over the picture
  int MostDiffering;  // counts of the sample that may differ from the oracle's
};

// The sample of the small views, and of the hard views without the table,
// whose plain steps would take minutes at the larger size.
constexpr Sample SmallSample = {64, 10, 1};
// 625 pixels of which one may differ: a view whose counts were wrong one
// time in a hundred would pass with odds of 1.4 %.
constexpr Sample HardSample = {256, 25, 1};

struct View {
  const char* File;
  Sample WithTable, WithoutTable;
};

const View Views[] = {
    {"1e14.toml", SmallSample, SmallSample},
    {"1e50.toml", SmallSample, SmallSample},
    {"5e113.toml", SmallSample, SmallSample},
    {"4e533.toml", SmallSample, SmallSample},
    {"misiurewicz-i-1e1086.toml", SmallSample, SmallSample},
    // Its pixels inside the set end by their cycles.
    {"1e14-out-to-1.toml", SmallSample, SmallSample},
    {"bulb-1412-1e44.toml", HardSample, SmallSample},
    {"bulb-5684-1e101.toml", HardSample, SmallSample},
    {"cusp-5684-1e102.toml", HardSample, SmallSample},
    {"bulb-11380-2e152.toml", HardSample, SmallSample},
    // Its oracle takes a few seconds a pixel.
    {"bulb-22772-2e227.toml", SmallSample, SmallSample},
};

struct Row {
  const char* Name;
  bool UseTable;
  bool Rebase;      // false: the delta is rebased only at the end of the orbit
  int DenseLevels;  // 0: the table's own choice, every level for the short orbits
};

const Row Rows[] = {
    {"table and rebasing", true, true, 0},
    {"no table", false, true, 0},
    {"table, no rebasing", true, false, 0},
    {"sparse table", true, true, 1},
};

class DeepOracle : public testing::TestWithParam<View> {};

TEST_P(DeepOracle, CountsMatchPlainMpfrIteration) {
  const View& view = GetParam();
  const DeepLocation location = LoadTestLocation(view.File);
  ASSERT_GT(location.Iterations, 0u);
  struct Oracle {
    std::vector<SamplePixel> Pixels;
    std::vector<uint32_t> Counts;
  };
  auto oracleOf = [&](const Sample& sample) {
    Oracle oracle{SamplePixels(sample.Size, sample.Across), {}};
    oracle.Counts = OracleCounts(location, sample.Size, oracle.Pixels);
    return oracle;
  };
  const Oracle withTable = oracleOf(view.WithTable);
  const bool sameSample = view.WithoutTable.Size == view.WithTable.Size &&
                          view.WithoutTable.Across == view.WithTable.Across;
  const Oracle withoutTable = sameSample ? withTable : oracleOf(view.WithoutTable);
  for (const Row& row : Rows) {
    const Sample& sample = row.UseTable ? view.WithTable : view.WithoutTable;
    const std::vector<SamplePixel>& pixels = (row.UseTable ? withTable : withoutTable).Pixels;
    const std::vector<uint32_t>& oracle = (row.UseTable ? withTable : withoutTable).Counts;
    DeepRenderOptions options;
    options.Size = sample.Size;
    options.UseTable = row.UseTable;
    options.Rebase = row.Rebase;
    options.TableDenseLevels = row.DenseLevels;
    const DeepPicture picture = RenderDeep(location, options);
    int equal = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint32_t count =
          picture.Counts[static_cast<size_t>(pixels[i].R) * sample.Size + pixels[i].P];
      equal += count == oracle[i];
      if (count != oracle[i]) {
        printf("  %s: pixel (%d, %d): %u, the oracle %u\n", row.Name, pixels[i].P, pixels[i].R,
               count, oracle[i]);
      }
    }
    printf("%s, %s: %d of %zu counts equal\n", view.File, row.Name, equal, pixels.size());
    EXPECT_LE(static_cast<int>(pixels.size()) - equal, sample.MostDiffering)
        << view.File << ", " << row.Name;
  }
}

// A pixel of the 1e14 picture whose orbit, in its first hundred iterations,
// magnified the table's error until it escaped at 792, four iterations
// before the reference orbit does.
TEST(DeepOracleAt1e14, APixelWhoseOrbitMagnifiesTheTablesErrorEscapesAsPlainIteration) {
  const DeepLocation location = LoadTestLocation("1e14.toml");
  constexpr int size = 256, p = 3, r = 124;
  DeepRenderOptions options;
  options.Size = size;
  const DeepPicture picture = RenderDeep(location, options);
  const uint32_t oracle = MpfrPixelCount(location, size, p, r, MpfrCountBits(location, size));
  EXPECT_EQ(oracle, 987u);
  EXPECT_EQ(picture.Counts[static_cast<size_t>(r) * size + p], oracle);
}

// Zoom steps that keep the reference orbit and table of the first picture:
// each step in reuses them, with the oracle's counts, until a step out or a
// move away leaves the reference beyond the table's reach. A location that
// pins the reference a picture names renders its counts again, as a saved
// view does.
TEST(DeepOracleKept, ZoomStepsInReuseTheReferenceWithTheOraclesCounts) {
  const DeepLocation location = LoadTestLocation("5e113.toml");
  const Sample sample = SmallSample;
  const std::vector<SamplePixel> pixels = SamplePixels(sample.Size, sample.Across);
  DeepReference kept;
  DeepRenderOptions options;
  options.Size = sample.Size;
  options.Keep = &kept;
  struct Step {
    DeepLocation View;
    bool Reused;
  };
  DeepLocation away = DeepZoomedBy(location, 2);
  away.Real = "-1.4798157761324732607229845259787785469224";  // some 10^71 view widths off
  const Step steps[] = {
      {location, false},
      {DeepZoomedBy(location, 1), true},
      {DeepZoomedBy(location, 3), true},
      {DeepZoomedBy(location, 2), true},    // out, but within the first picture
      {DeepZoomedBy(location, -2), false},  // out past the first picture
      {away, false},
  };
  for (const Step& step : steps) {
    const DeepPicture picture = RenderDeep(step.View, options);
    EXPECT_EQ(picture.Reused, step.Reused) << step.View.Zoom;
    const std::vector<uint32_t> oracle = OracleCounts(step.View, sample.Size, pixels);
    int differ = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
      differ +=
          picture.Counts[static_cast<size_t>(pixels[i].R) * sample.Size + pixels[i].P] != oracle[i];
    EXPECT_LE(differ, sample.MostDiffering) << step.View.Zoom;
    DeepLocation pinned = step.View;
    pinned.Reference = picture.Reference;
    DeepRenderOptions fresh;
    fresh.Size = sample.Size;
    EXPECT_EQ(RenderDeep(pinned, fresh).Counts, picture.Counts) << step.View.Zoom;
  }
}

// The distance estimate, dz/dc carried through the steps, the table's skips,
// rebases and the FloatExp and rescaled stages, against dz/dc iterated in
// MPFR beside z: within a part in 10^4 wherever the count is the oracle's,
// in doubles (5e113), in FloatExp numbers far past them (4e533, 1e1086)
// and beside a deep minibrot whose pixels fall below the doubles' range at
// every period (bulb-11380).
TEST(DeepOracleDistances, DistanceEstimatesMatchPlainMpfrIteration) {
  constexpr int size = 128, across = 8;
  constexpr double MostRelativeError = 1e-4;
  constexpr double Radius2 = DeepSmoothRadius * DeepSmoothRadius;
  for (const char* file :
       {"5e113.toml", "4e533.toml", "misiurewicz-i-1e1086.toml", "bulb-11380-2e152.toml"}) {
    const DeepLocation location = LoadTestLocation(file);
    DeepRenderOptions options;
    options.Size = size;
    options.Distances = true;
    const DeepPicture picture = RenderDeep(location, options);
    const std::vector<SamplePixel> pixels = SamplePixels(size, across);
    const std::vector<MpfrPixelEscape> oracle = OracleDistances(location, size, pixels, Radius2);
    int compared = 0, far = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      const size_t at = static_cast<size_t>(pixels[i].R) * size + pixels[i].P;
      if (picture.Counts[at] != oracle[i].Count) continue;
      if (oracle[i].Count >= location.Iterations) {
        EXPECT_EQ(picture.DistanceX[at], 0.0f) << file;
        EXPECT_EQ(picture.DistanceY[at], 0.0f) << file;
        continue;
      }
      ++compared;
      const double length = hypot(oracle[i].DistanceX, oracle[i].DistanceY);
      const double error = hypot(picture.DistanceX[at] - oracle[i].DistanceX,
                                 picture.DistanceY[at] - oracle[i].DistanceY);
      if (!(error <= MostRelativeError * length)) {
        ++far;
        printf("  %s: pixel (%d, %d): (%g, %g), the oracle (%g, %g)\n", file, pixels[i].P,
               pixels[i].R, picture.DistanceX[at], picture.DistanceY[at], oracle[i].DistanceX,
               oracle[i].DistanceY);
      }
    }
    printf("%s: %d distances compared, %d off\n", file, compared, far);
    EXPECT_GT(compared, static_cast<int>(pixels.size()) / 8) << file;
    EXPECT_EQ(far, 0) << file;
  }
}

std::string CaseName(const testing::TestParamInfo<View>& info) {
  std::string name = info.param.File;
  std::string clean;
  for (char c : name.substr(0, name.find(".toml")))
    clean += isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return "at_" + clean;
}

INSTANTIATE_TEST_SUITE_P(Locations, DeepOracle, testing::ValuesIn(Views), CaseName);

}  // namespace

// A view turned by quarter turns, with the plain view's reference pinned,
// gives the plain view's counts turned, pixel for pixel, and its distance
// estimates, in the picture's rows and columns, the plain ones turned.
TEST(DeepOracleTurned, QuarterTurnsGiveThePlainCountsTurned) {
  constexpr int Size = 64;
  for (const char* name : {"1e14.toml", "5e113.toml"}) {
    const DeepLocation location = LoadTestLocation(name);
    DeepRenderOptions options;
    options.Size = Size;
    options.Distances = true;
    const DeepPicture plain = RenderDeep(location, options);
    for (int quarters = 1; quarters <= 3; ++quarters) {
      DeepLocation turned = location;
      turned.View.RotateDegrees = 90.0 * quarters;
      turned.Reference = plain.Reference;
      const DeepPicture picture = RenderDeep(turned, options);
      ASSERT_TRUE(picture.Reference.Bits != 0);
      int differ = 0, vectorsDiffer = 0;
      for (int r = 0; r < Size; ++r) {
        for (int p = 0; p < Size; ++p) {
          const size_t at = static_cast<size_t>(r) * Size + p;
          // The vector (right, up) in this picture, turned as the view is.
          double vx = picture.DistanceX[at], vy = -picture.DistanceY[at];
          // The pixel's offset (right, up), turned: the plain pixel at it.
          double x = DeepPixelOffset(p, Size), y = -DeepPixelOffset(r, Size);
          for (int q = 0; q < quarters; ++q) {
            const double t = x;
            x = -y;
            y = t;
            const double w = vx;
            vx = -vy;
            vy = w;
          }
          const int plainP = static_cast<int>(x - 0.5 + Size / 2);
          const int plainR = static_cast<int>(-y - 0.5 + Size / 2);
          const size_t plainAt = static_cast<size_t>(plainR) * Size + plainP;
          differ += picture.Counts[at] != plain.Counts[plainAt];
          vectorsDiffer += static_cast<float>(vx) != plain.DistanceX[plainAt] ||
                           static_cast<float>(-vy) != plain.DistanceY[plainAt];
        }
      }
      EXPECT_EQ(differ, 0) << name << " turned " << 90 * quarters;
      EXPECT_EQ(vectorsDiffer, 0) << name << " turned " << 90 * quarters;
    }
  }
}

// A view turned 30 degrees and stretched, against MPFR at 100 pixels whose
// points the test makes through the map itself, in MPFR.
TEST(DeepOracleTurned, TurnedAndStretchedViewsCountAsMpfr) {
  const Sample sample = SmallSample;
  const std::vector<SamplePixel> pixels = SamplePixels(sample.Size, sample.Across);
  struct Case {
    const char* Name;
    DeepViewTransform View;
  };
  for (const Case& c :
       {Case{"1e14.toml", {30.0, 0.0, 0.0}}, Case{"5e113.toml", {-10.0, 0.5, 20.0}}}) {
    DeepLocation location = LoadTestLocation(c.Name);
    location.View = c.View;
    const mpfr_prec_t bits = MpfrCountBits(location, sample.Size);
    // dc = d Rot(t) Rot(a) diag(f, 1/f) Rot(-a) (right, up), in MPFR.
    MpfrNumber d(bits), t(bits), a(bits), ct(bits), st(bits), ca(bits), sa(bits), f(bits);
    mpfr_set_str(d, location.Zoom.c_str(), 10, MPFR_RNDN);
    mpfr_mul_si(d, d, sample.Size, MPFR_RNDN);
    mpfr_d_div(d, 4.0, d, MPFR_RNDN);
    mpfr_const_pi(t, MPFR_RNDN);
    mpfr_div_ui(t, t, 180, MPFR_RNDN);
    mpfr_mul_d(a, t, c.View.StretchDegrees, MPFR_RNDN);
    mpfr_mul_d(t, t, c.View.RotateDegrees, MPFR_RNDN);
    mpfr_sin_cos(st, ct, t, MPFR_RNDN);
    mpfr_sin_cos(sa, ca, a, MPFR_RNDN);
    mpfr_set_d(f, c.View.StretchAmount, MPFR_RNDN);
    mpfr_exp2(f, f, MPFR_RNDN);
    MpfrNumber x(bits), y(bits), s(bits), u(bits), re(bits), im(bits), want(bits);
    for (const SamplePixel& pixel : pixels) {
      const double right = DeepPixelOffset(pixel.P, sample.Size);
      const double up = -DeepPixelOffset(pixel.R, sample.Size);
      // Along the stretch (s) and across it (u), stretched, then back and turned.
      mpfr_mul_d(s, ca, right, MPFR_RNDN);
      mpfr_mul_d(u, sa, up, MPFR_RNDN);
      mpfr_add(s, s, u, MPFR_RNDN);
      mpfr_mul(s, s, f, MPFR_RNDN);
      mpfr_mul_d(u, ca, up, MPFR_RNDN);
      mpfr_mul_d(x, sa, right, MPFR_RNDN);
      mpfr_sub(u, u, x, MPFR_RNDN);
      mpfr_div(u, u, f, MPFR_RNDN);
      mpfr_mul(x, ca, s, MPFR_RNDN);  // (x, y) = Rot(a) (s, u)
      mpfr_mul(y, sa, u, MPFR_RNDN);
      mpfr_sub(x, x, y, MPFR_RNDN);
      mpfr_mul(y, sa, s, MPFR_RNDN);
      mpfr_mul(u, ca, u, MPFR_RNDN);
      mpfr_add(y, y, u, MPFR_RNDN);
      mpfr_mul(s, ct, x, MPFR_RNDN);  // Rot(t) (x, y)
      mpfr_mul(u, st, y, MPFR_RNDN);
      mpfr_sub(s, s, u, MPFR_RNDN);
      mpfr_mul(u, st, x, MPFR_RNDN);
      mpfr_mul(y, ct, y, MPFR_RNDN);
      mpfr_add(y, u, y, MPFR_RNDN);
      DeepPixelPoint(location, sample.Size, pixel.P, pixel.R, re, im);
      for (int part = 0; part < 2; ++part) {
        mpfr_set_str(want, part == 0 ? location.Real.c_str() : location.Imag.c_str(), 10,
                     MPFR_RNDN);
        mpfr_mul(u, d, part == 0 ? s : y, MPFR_RNDN);
        mpfr_add(want, want, u, MPFR_RNDN);
        mpfr_sub(want, want, part == 0 ? re : im, MPFR_RNDN);
        mpfr_div(want, want, d, MPFR_RNDN);
        EXPECT_LT(fabs(mpfr_get_d(want, MPFR_RNDN)), 1e-9)
            << c.Name << " pixel " << pixel.P << "," << pixel.R;
      }
    }
    DeepRenderOptions options;
    options.Size = sample.Size;
    const DeepPicture picture = RenderDeep(location, options);
    const std::vector<uint32_t> oracle = OracleCounts(location, sample.Size, pixels);
    int differ = 0, plainSame = 0;
    DeepLocation plainView = location;
    plainView.View = {};
    const DeepPicture plain = RenderDeep(plainView, options);
    for (size_t i = 0; i < pixels.size(); ++i) {
      const size_t at = static_cast<size_t>(pixels[i].R) * sample.Size + pixels[i].P;
      differ += picture.Counts[at] != oracle[i];
      plainSame += plain.Counts[at] == oracle[i];
    }
    EXPECT_LE(differ, sample.MostDiffering) << c.Name;
    EXPECT_LT(plainSame, static_cast<int>(pixels.size()) * 9 / 10) << c.Name;  // the map matters
  }
}

// Every keyframe of a zoom out from 1e14, rendered as the keyframes are
// (the first picture's reference pinned, the kept orbit with a table for
// each view), against a render of the same zoom that picks its own
// reference: with the pixels in doubt computed again, the same counts
// pixel for pixel; without, a few differ somewhere along the zoom.
TEST(DeepOracleKeyframes, AZoomOutsCountsDoNotDependOnTheReference) {
  const DeepLocation location = LoadTestLocation("1e14.toml");
  constexpr int size = 128;
  int differingWithoutRedo = 0;
  for (const bool exact : {true, false}) {
    DeepReference kept;
    DeepRenderOptions options;
    options.Size = size;
    options.Keep = &kept;
    options.Exact = exact;
    const DeepPicture first = RenderDeep(location, options);
    for (int k = 0; k < DeepKeyframeCount(location); ++k) {
      DeepLocation pinned = DeepKeyframe(location, k);
      pinned.Reference = DeepPinForView(first.Reference, pinned, size);
      const DeepPicture keyframe = RenderDeep(pinned, options);
      DeepRenderOptions alone = options;
      alone.Keep = nullptr;
      const DeepPicture fresh = RenderDeep(DeepKeyframe(location, k), alone);
      int differ = 0;
      for (size_t i = 0; i < keyframe.Counts.size(); ++i)
        differ += keyframe.Counts[i] != fresh.Counts[i];
      if (exact) {
        EXPECT_EQ(differ, 0) << "keyframe " << k << ", " << keyframe.RedonePixels << " and "
                             << fresh.RedonePixels << " pixels redone";
      } else {
        differingWithoutRedo += differ;
      }
    }
  }
  printf("without the pixels in doubt computed again: %d counts differ\n", differingWithoutRedo);
}

// With the pixels in doubt computed again, first in double-double
// perturbation (not past its range, as at the 4e533 view), then where
// that is in doubt too by perturbation in MPFR numbers, and where that is
// too by plain iteration in MPFR, each of them counts as plain iteration
// of its own point does.
TEST(DeepOracleRedo, EveryPixelInDoubtCountsAsPlainIteration) {
  struct Case {
    const char* File;
    bool DoubleDouble;  // whether double-double settles some of them
  };
  for (const Case& c : {Case{"1e50.toml", true}, Case{"4e533.toml", false}}) {
    const DeepLocation location = LoadTestLocation(c.File);
    constexpr int size = 256;
    DeepRenderOptions options;
    options.Size = size;
    options.Exact = true;
    options.ListDoubtful = true;
    const DeepPicture picture = RenderDeep(location, options);
    ASSERT_GT(picture.RedonePixels, 10u) << c.File;
    EXPECT_EQ(picture.RedonePixels, picture.DoubtfulAt.size()) << c.File;
    if (c.DoubleDouble) {
      EXPECT_LT(picture.RedoneInMpfrPerturbation, picture.RedonePixels)
          << c.File << ": none in double-double";
    } else {
      EXPECT_EQ(picture.RedoneInMpfrPerturbation, picture.RedonePixels) << c.File;
      EXPECT_LT(picture.RedoneInMpfr, picture.RedoneInMpfrPerturbation)
          << c.File << ": none by MPFR perturbation";
    }
    const mpfr_prec_t bits = MpfrCountBits(location, size);
    int differ = 0;
    for (const uint32_t at : picture.DoubtfulAt) {
      const int p = static_cast<int>(at % size), r = static_cast<int>(at / size);
      differ += picture.Counts[at] != MpfrPixelCount(location, size, p, r, bits);
    }
    EXPECT_EQ(differ, 0) << c.File << ": of " << picture.DoubtfulAt.size();
  }
}

// The public 5e227 view and the hard views that stand in for it (long
// orbits that end at a return of a period past 500,000, counts past a
// million, FloatExp numbers), with the pixels in doubt computed again:
// the sampled counts, and those of the first pixels in doubt, are plain
// iteration's. Without that, a few in a hundred differ at 5e227 and its
// twin, among them the twin's pixel (0, 18) at 32 x 32 (by 15). Small
// pictures keep the pixels redone, and the oracle's (a second to a few
// seconds each), few.
TEST(DeepOracleExact, HardViewsCountAsPlainIterationWithThePixelsInDoubtComputedAgain) {
  struct Case {
    const char* File;
    int Size, Across;
    SamplePixel Known;  // a pixel that differs without the redo; P -1: none
  };
  constexpr size_t MostDoubtfulChecked = 4;
  for (const Case& c :
       {Case{"5e227.toml", 16, 3, {-1, -1}}, Case{"twin-567135-5e227.toml", 32, 3, {0, 18}},
        Case{"copy-537560-5e430.toml", 16, 2, {-1, -1}}}) {
    const DeepLocation location = LoadTestLocation(c.File);
    DeepRenderOptions options;
    options.Size = c.Size;
    options.Exact = true;
    options.ListDoubtful = true;
    const DeepPicture picture = RenderDeep(location, options);
    EXPECT_TRUE(picture.Reference.EndsAtReturn) << c.File;
    EXPECT_GT(picture.OrbitLength, 500000u) << c.File;
    std::vector<SamplePixel> pixels = SamplePixels(c.Size, c.Across);
    if (c.Known.P >= 0) pixels.push_back(c.Known);
    for (size_t i = 0; i < picture.DoubtfulAt.size() && i < MostDoubtfulChecked; ++i) {
      const uint32_t at = picture.DoubtfulAt[i];
      pixels.push_back({static_cast<int>(at % c.Size), static_cast<int>(at / c.Size)});
    }
    const std::vector<uint32_t> oracle = OracleCounts(location, c.Size, pixels);
    int differ = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint32_t count =
          picture.Counts[static_cast<size_t>(pixels[i].R) * c.Size + pixels[i].P];
      if (count != oracle[i]) {
        ++differ;
        printf("  %s: pixel (%d, %d): %u, the oracle %u\n", c.File, pixels[i].P, pixels[i].R, count,
               oracle[i]);
      }
    }
    printf("%s: %zu counts compared, %d differ; %llu pixels in doubt, %llu in MPFR\n", c.File,
           pixels.size(), differ, static_cast<unsigned long long>(picture.DoubtfulPixels),
           static_cast<unsigned long long>(picture.RedoneInMpfr));
    EXPECT_EQ(differ, 0) << c.File;
  }
}
