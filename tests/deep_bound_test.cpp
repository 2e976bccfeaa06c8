// The error bound's tests (engine/deep/pixels/deep_doubt.h): the radius
// test without a square root says inside only where the true delta, within
// E of delta, surely is, and where the test with the root says so too.
#include <gtest/gtest.h>
#include <math.h>

#include <random>

#include "engine/deep/pixels/deep_doubt.h"

namespace {

// The test with the square root, as WithinRun takes it.
bool WithinByRoot(double norm, double err, double radius2) {
  const double reach = sqrt(norm) + err;
  return reach * reach < radius2;
}

// (sqrt(norm) + err)^2 in 64-bit mantissas: near enough to tell a margin
// of 2^-32 of it.
long double Reach2(double norm, double err) {
  const long double reach = sqrtl(static_cast<long double>(norm)) + err;
  return reach * reach;
}

struct Case {
  const char* What;
  double Norm, Err, Radius2;
  bool Sure;  // what SurelyWithin must say
};

TEST(SurelyWithin, SaysInsideOnlyWhereTheTrueDeltaIsAndTheRootTestAgrees) {
  const double r = 0x1p-300;  // a radius^2 of a deep table's run
  const Case cases[] = {
      {"well inside, no error", r / 4, 0.0, r, true},
      {"well inside, small error", r / 4, 0x1p-190, r, true},
      {"just inside, no error: the root decides", r * (1 - 0x1p-40), 0.0, r, false},
      {"inside but for the error", r / 4, 0x1p-151, r, false},
      {"outside", 2 * r, 0.0, r, false},
      {"delta 0, error 0, radius 0", 0.0, 0.0, 0.0, false},
      {"delta 0, error 0", 0.0, 0.0, 0x1p-1000, true},
      {"below the doubles: the floor", 0.0, 0x1p-1070, 0x1p-1074, false},
      {"an error past 1", 1.0, 2.0, 1e300, true},
      {"an infinite error", 1.0, INFINITY, 1e300, false},
      {"a NaN error", 1.0, NAN, 1e300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(SurelyWithin(c.Norm, c.Err, c.Radius2), c.Sure);
    if (SurelyWithin(c.Norm, c.Err, c.Radius2)) {
      EXPECT_TRUE(WithinByRoot(c.Norm, c.Err, c.Radius2));
      EXPECT_LT(Reach2(c.Norm, c.Err), c.Radius2);
    }
  }
}

// Radii about the reach of random deltas and errors, from far inside to
// just outside, over the whole double range: wherever SurelyWithin says
// inside, so do the true value and the root, and it says so where the
// margin is far above its 2^-32.
TEST(SurelyWithin, AgreesWithTheRootAcrossTheRange) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> unit(1.0, 2.0);
  std::uniform_int_distribution<int> exponent(-1060, 600), errBits(0, 80);
  const double margins[] = {-0x1p-20, -0x1p-52, 0.0, 0x1p-52, 0x1p-40, 0x1p-31, 0x1p-20, 0.25};
  int sure = 0;
  for (int k = 0; k < 20000; ++k) {
    const double norm = ldexp(unit(random), exponent(random));
    const double err = ldexp(sqrt(norm), -errBits(random)) * unit(random);
    const double reach2 = static_cast<double>(Reach2(norm, err));
    for (const double margin : margins) {
      const double radius2 = reach2 * (1.0 + margin);
      if (!SurelyWithin(norm, err, radius2)) {
        // Far inside, away from the floor, it must not fall back.
        EXPECT_FALSE(margin >= 0x1p-20 && err < sqrt(norm) * 0x1p-40 && norm > 0x1p-1000)
            << norm << " " << err;
        continue;
      }
      ++sure;
      EXPECT_TRUE(WithinByRoot(norm, err, radius2)) << norm << " " << err << " " << margin;
      EXPECT_LT(Reach2(norm, err), radius2) << norm << " " << err << " " << margin;
    }
  }
  EXPECT_GT(sure, 20000);
}

}  // namespace
