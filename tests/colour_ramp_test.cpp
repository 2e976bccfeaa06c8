#include "engine/colour_ramp.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct Row {
  uint32_t Count;
  int Red, Green, Blue;
};

// Range borders and the two wraps caused by carries between bytes.
constexpr Row TellingRows[] = {
    {0, 255, 0, 0},       {1, 255, 5, 0},       {2, 255, 10, 0},      {50, 255, 250, 0},
    {51, 1, 255, 254},    {52, 1, 250, 254},    {100, 1, 10, 254},    {101, 1, 5, 254},
    {102, 240, 255, 167}, {103, 240, 255, 172}, {119, 240, 255, 252}, {120, 240, 255, 1},
    {151, 240, 255, 156}, {152, 240, 255, 161}, {153, 27, 8, 0},      {154, 30, 8, 0},
    {202, 174, 8, 0},     {203, 177, 8, 0},     {204, 92, 234, 255},  {205, 97, 234, 255},
    {236, 252, 234, 255}, {237, 1, 235, 255},   {253, 81, 235, 255},  {254, 86, 235, 255},
    {255, 0, 0, 0},
};

TEST(ColourRamp, TellingRowsHaveTheirColours) {
  for (const Row& row : TellingRows) {
    const uint32_t word = ColourRamp(row.Count);
    EXPECT_EQ(word >> 24, 0u) << "count " << row.Count;
    EXPECT_EQ(static_cast<int>((word >> 16) & 0xFF), row.Red) << "count " << row.Count;
    EXPECT_EQ(static_cast<int>((word >> 8) & 0xFF), row.Green) << "count " << row.Count;
    EXPECT_EQ(static_cast<int>(word & 0xFF), row.Blue) << "count " << row.Count;
  }
}

TEST(ColourRamp, EveryCountHasItsOwnWordAndDecodesBack) {
  const RampDecoder decoder = MakeRampDecoder();
  std::set<uint32_t> words;
  for (uint32_t u = 0; u < 256; ++u) {
    const uint32_t word = ColourRamp(u);
    EXPECT_EQ(word >> 24, 0u);
    words.insert(word);
    EXPECT_EQ(DecodeCount(decoder, word), static_cast<int>(u));
  }
  EXPECT_EQ(words.size(), 256u);
  EXPECT_EQ(DecodeCount(decoder, 0x00123456u), -1);
}

}  // namespace
