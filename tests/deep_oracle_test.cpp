// The deep engine's counts against plain per-pixel MPFR iteration, from
// 1e14 to far past the double range; with the table and rebasing, without
// the table, without rebasing, and with the sparse table of long orbits,
// each as a row of one table.
#include <gtest/gtest.h>

#include "engine/deep/deep_render.h"
#include "tests/deep_test_support.h"

namespace {

constexpr int PictureSize = 64;
constexpr int SampleAcross = 10;  // 100 pixels spread over the picture
constexpr double LeastEqualShare = 0.99;

struct Row {
  const char* Name;
  bool UseTable;
  bool Rebase;      // false: the delta is rebased only at the end of the orbit
  int DenseLevels;  // 0: the table's own choice, every level for these orbits
};

const Row Rows[] = {
    {"table and rebasing", true, true, 0},
    {"no table", false, true, 0},
    {"table, no rebasing", true, false, 0},
    {"sparse table", true, true, 1},
};

class DeepOracle : public testing::TestWithParam<const char*> {};

TEST_P(DeepOracle, CountsMatchPlainMpfrIteration) {
  const DeepLocation location = LoadTestLocation(GetParam());
  ASSERT_GT(location.Iterations, 0u);
  const std::vector<SamplePixel> pixels = SamplePixels(PictureSize, SampleAcross);
  const std::vector<uint32_t> oracle = OracleCounts(location, PictureSize, pixels);
  for (const Row& row : Rows) {
    DeepRenderOptions options;
    options.Size = PictureSize;
    options.UseTable = row.UseTable;
    options.Rebase = row.Rebase;
    options.TableDenseLevels = row.DenseLevels;
    const DeepPicture picture = RenderDeep(location, options);
    int equal = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint32_t count =
          picture.Counts[static_cast<size_t>(pixels[i].R) * PictureSize + pixels[i].P];
      equal += count == oracle[i];
      if (count != oracle[i]) {
        printf("  %s: pixel (%d, %d): %u, the oracle %u\n", row.Name, pixels[i].P, pixels[i].R,
               count, oracle[i]);
      }
    }
    const double share = static_cast<double>(equal) / pixels.size();
    printf("%s, %s: %d of %zu counts equal (%.2f)\n", GetParam(), row.Name, equal, pixels.size(),
           share);
    EXPECT_GE(share, LeastEqualShare) << GetParam() << ", " << row.Name;
  }
}

std::string CaseName(const testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  std::string clean;
  for (char c : name.substr(0, name.find(".toml")))
    clean += isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return "at_" + clean;
}

INSTANTIATE_TEST_SUITE_P(Locations, DeepOracle,
                         testing::Values("1e14.toml", "1e50.toml", "5e113.toml", "4e533.toml",
                                         "misiurewicz-i-1e1086.toml"),
                         CaseName);

}  // namespace
