// By hand: a deep picture's counts at random pixels against the MPFR oracle.
// zentrolux-deep-oracle-check LOCATION.toml SIZE PIXELS [SEED] [flags]
// --pixels FILE takes the pixels of FILE, a column and a row a line,
// instead of PIXELS random ones: those whose count a change moved, say.
#include <stdio.h>
#include <stdlib.h>

#include <random>
#include <set>
#include <utility>

#include "engine/deep/picture/deep_render.h"
#include "formats/location_file.h"
#include "tests/deep_test_support.h"

// Renders one deep picture and checks the counts of a sample of its pixels against the oracle's.
// The sample comes either from a file or from seeded random draws, and both ways go through one
// set, so that no pixel is compared twice. The remaining arguments then switch parts of the
// renderer before the single render. Each sampled pixel's count is set beside the oracle's, and
// differences are printed along with whether the renderer itself listed that pixel as in doubt.
// The exit code is 0 if all counts agree, 1 if one differs or an input can't be read, and 2 for
// too few arguments.
int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr,
            "usage: %s LOCATION.toml SIZE PIXELS [SEED [--no-table] [--no-rebase] [--no-lanes] "
            "[--exact] [--pixels FILE]]\n",
            argv[0]);
    return 2;
  }
  DeepLocation location;
  const std::string error = ReadDeepLocationFile(argv[1], &location);
  if (!error.empty()) {
    fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const int size = atoi(argv[2]);
  const int count = atoi(argv[3]);
  std::mt19937 random(argc > 4 ? static_cast<unsigned>(atoi(argv[4])) : 39u);
  std::uniform_int_distribution<int> coordinate(0, size - 1);
  std::set<std::pair<int, int>> taken;
  std::vector<SamplePixel> pixels;
  const char* pixelsPath = nullptr;
  // Flags are looked for from the fifth argument on, since the fourth is taken as the seed: to
  // pass a flag, give a seed first.
  for (int k = 5; k + 1 < argc; ++k) {
    if (std::string(argv[k]) == "--pixels") pixelsPath = argv[k + 1];
  }
  if (pixelsPath != nullptr) {
    FILE* file = fopen(pixelsPath, "r");
    if (file == nullptr) {
      fprintf(stderr, "%s: cannot be read\n", pixelsPath);
      return 1;
    }
    SamplePixel pixel{0, 0};
    // Reading ends at the first thing that isn't a pair of integers, be it the end of the file or
    // stray text.
    while (fscanf(file, "%d %d", &pixel.P, &pixel.R) == 2) {
      if (pixel.P < 0 || pixel.P >= size || pixel.R < 0 || pixel.R >= size) {
        fprintf(stderr, "%s: pixel (%d, %d) outside the picture\n", pixelsPath, pixel.P, pixel.R);
        fclose(file);
        return 1;
      }
      if (taken.insert({pixel.P, pixel.R}).second) pixels.push_back(pixel);
    }
    fclose(file);
  }
  // The second bound ends the loop once every pixel is taken: SIZE 4 with PIXELS 100 stops at 16.
  while (pixelsPath == nullptr && static_cast<int>(pixels.size()) < count &&
         static_cast<int>(taken.size()) < size * size) {
    const SamplePixel pixel{coordinate(random), coordinate(random)};
    if (taken.insert({pixel.P, pixel.R}).second) pixels.push_back(pixel);
  }
  DeepRenderOptions options;
  options.Size = size;
  // Fills DoubtfulAt, from which the set of pixels in doubt is built below.
  options.ListDoubtful = true;
  for (int k = 5; k < argc; ++k) {
    const std::string option = argv[k];
    if (option == "--no-table") options.UseTable = false;
    if (option == "--no-rebase") options.Rebase = false;
    if (option == "--no-lanes") options.Lanes = DeepLanes::None;
    if (option == "--doubles") options.Numbers = DeepNumbers::Double;
    if (option == "--exact") options.Exact = true;
  }
  const DeepPicture picture = RenderDeep(location, options);
  printf(
      "picture: %.2f s, orbit %u, mean %.0f, %llu pixels in doubt, %llu redone, %llu in MPFR "
      "perturbation, %llu in plain MPFR\n",
      picture.TotalSeconds, picture.OrbitLength,
      static_cast<double>(picture.CountSum) / (size * size),
      static_cast<unsigned long long>(picture.DoubtfulPixels),
      static_cast<unsigned long long>(picture.RedonePixels),
      static_cast<unsigned long long>(picture.RedoneInMpfrPerturbation),
      static_cast<unsigned long long>(picture.RedoneInMpfr));
  // Shows the picture's line before the slow oracle starts, even when the output is piped and so
  // buffered.
  fflush(stdout);
  const std::vector<uint32_t> oracle = OracleCounts(location, size, pixels);
  std::set<uint32_t> doubtful(picture.DoubtfulAt.begin(), picture.DoubtfulAt.end());
  int equal = 0, sampledInDoubt = 0, wrongInDoubt = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Row by row, as Counts and DoubtfulAt are indexed: at size 64, column 3 of row 2 is 131.
    const uint32_t at = static_cast<uint32_t>(pixels[i].R * size + pixels[i].P);
    const uint32_t mine = picture.Counts[at];
    const bool inDoubt = doubtful.count(at) != 0;
    sampledInDoubt += inDoubt ? 1 : 0;
    if (mine != oracle[i] && inDoubt) ++wrongInDoubt;
    if (mine == oracle[i]) {
      ++equal;
    } else {
      // Widened before subtracting, so that 985 against 987 prints -2 instead of wrapping around.
      printf("  pixel (%d, %d): %u, the oracle %u (%+lld)%s\n", pixels[i].P, pixels[i].R, mine,
             oracle[i], static_cast<long long>(mine) - oracle[i], inDoubt ? ", in doubt" : "");
    }
  }
  printf("%s: %d of %zu counts equal; %d of the sample in doubt, %d of the %zu differing\n",
         argv[1], equal, pixels.size(), sampledInDoubt, wrongInDoubt, pixels.size() - equal);
  return equal == static_cast<int>(pixels.size()) ? 0 : 1;
}
