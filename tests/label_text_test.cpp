#include "shell/label_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(FormatFixed, Cases) {
  struct Case {
    double X;
    int32_t Decimals;
    const char* Text;
  };
  const Case cases[] = {
      {-0.0, 2, "0.00"},
      {-0.001, 2, "-0.00"},
      {0.5, -1, "0.5000000000"},
      {2.7, 0, "3"},
      {2.7, -5, "3"},
      {1.0e20, 1, "100000000000000000000.0"},
      {-123.456, 3, "-123.456"},
      {0.04, -1, "0.0400000000"},
      {7.96, 1, "8.0"},
      {9.94, 1, "9.9"},
      {-0.5, 15, "-0.500000000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFixed(c.X, c.Decimals), c.Text) << c.X;
  EXPECT_EQ(FormatFixed(0.5), "0.5000000000");
}

TEST(FormatFixed, DecimalsAreClampedTo512) {
  EXPECT_EQ(FormatFixed(1.0, 600), "1." + std::string(512, '0'));
  const std::string longest = FormatFixed(-std::numeric_limits<double>::max(), 512);
  EXPECT_EQ(longest.size(), 823u);
  EXPECT_EQ(longest.find_first_of(",eE+"), std::string::npos);
}

TEST(FormatFixed, NonFiniteValuesHaveWordsWhateverTheDecimals) {
  for (int32_t decimals : {-1, 0, 2, 15, 600, -7}) {
    EXPECT_EQ(FormatFixed(Inf, decimals), "+Infinity");
    EXPECT_EQ(FormatFixed(-Inf, decimals), "-Infinity");
    EXPECT_EQ(FormatFixed(NaN, decimals), "NaN");
    EXPECT_EQ(FormatFixed(-NaN, decimals), "NaN");
  }
}

TEST(FormatInteger, Cases) {
  EXPECT_EQ(FormatInteger(0), "0");
  EXPECT_EQ(FormatInteger(-42), "-42");
  EXPECT_EQ(FormatInteger(100000000), "100000000");
  EXPECT_EQ(FormatInteger(std::numeric_limits<int64_t>::max()), "9223372036854775807");
  EXPECT_EQ(FormatInteger(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

TEST(LabelTexts, ExactTexts) {
  EXPECT_EQ(ZoomText(1.0), "Zoom = 1.00");
  EXPECT_EQ(ZoomText(1.0 * 1.04 + 0.1), "Zoom = 1.14");
  EXPECT_EQ(ZoomText((1.0 * 1.04 + 0.1) / 1.04 - 0.1), "Zoom = 1.00");
  EXPECT_EQ(PositionXText(-0.5), "X-Position = -0.500000000000000");
  EXPECT_EQ(PositionYText(0.0), "Y-Position = 0.000000000000000");
  EXPECT_EQ(PositionYText(-0.0), "Y-Position = 0.000000000000000");
  EXPECT_EQ(TimeText(0.04), "Zeit = 0.0400000000 s");
  EXPECT_EQ(IterationsText(100000000, 7.96), "Iterationen = 100000000 (8.0 Mio/s)");
  EXPECT_EQ(MeanRateText(9.94), "Iterationen mittel = 9.9 Mio/s");
  EXPECT_EQ(IterationsText(5, Inf), "Iterationen = 5 (+Infinity Mio/s)");
  EXPECT_EQ(MeanRateText(NaN), "Iterationen mittel = NaN Mio/s");
}

TEST(LabelTexts, DeepModeTexts) {
  EXPECT_EQ(BusyPercentText(42), "Busy 42 %");
  EXPECT_EQ(DeepZoomText("5.00e113"), "Zoom = 5.00e113");
  EXPECT_EQ(DeepDepthText(35494), "Iterationstiefe = 35494");
  // Positions keep their digits while they fit, and end in an ellipsis
  // where they are cut.
  EXPECT_EQ(DeepPositionText("X", "-1.75981713080484"), "X-Position = -1.75981713080484");
  const std::string digits = "-1.759817130804847813610825010561798238244";
  const std::string cut = DeepPositionText("Y", digits);
  EXPECT_EQ(cut, "Y-Position = " + digits.substr(0, DeepPositionCharacters - 14) + Ellipsis);
  EXPECT_EQ(cut.size(), DeepPositionCharacters - 1 + std::string(Ellipsis).size());
}

}  // namespace
