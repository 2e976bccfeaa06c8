// M in the real window under Xvfb: from the 1e14 view it moves to the
// minibrot the view holds, label 1 naming its period, and M again to the
// view halfway to it: each at the location the engine's finder gives, its
// picture the bench's of the location S saves there, the minibrot black at
// the centre of the framed one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "engine/deep/location/deep_view.h"
#include "engine/deep/minibrot/find_minibrot.h"
#include "engine/picture.h"
#include "formats/location_file.h"
#include "shell/label_text.h"
#include "tests/deep_window_fixture.h"

namespace {

constexpr uint32_t Black = 0;  // the cap's colour

uint32_t At(const Pixels& pixels, int x, int y) {
  return pixels.Words[static_cast<size_t>(y) * pixels.Width + x] & 0xFFFFFF;
}

class MinibrotWindowTest : public DeepWindowFixture {
 protected:
  // Once the render is complete, S saves the location of location's
  // picture (with the reference the window rendered it with), whose
  // bench picture is the screen's; checkCentre: the centre pixel, next to
  // the nucleus, is black.
  void ShowsAndSaves(const DeepLocation& location, const char* name, bool checkCentre) {
    ASSERT_TRUE(LabelReads(LabelStatus, ReadyText, StartSeconds));
    x.TypeKey("s");
    ASSERT_TRUE(WaitUntil(ReactSeconds, [&] { return !SavedLocation().empty(); }))
        << "S saved no location";
    const std::string path = SavedLocation();
    DeepLocation saved;
    ASSERT_EQ(ReadDeepLocationFile(path, &saved), "");
    EXPECT_EQ(saved.Real, location.Real);
    EXPECT_EQ(saved.Imag, location.Imag);
    EXPECT_EQ(saved.Zoom, location.Zoom);
    EXPECT_EQ(saved.Iterations, location.Iterations);
    const Pixels screen = x.Capture(PictureArea);
    const Pixels bench = DeepBenchPixels(ZENTROLUX_BENCH, path);
    EXPECT_EQ(bench, screen) << Difference(bench, screen);
    const int middle = PictureSize / 2;
    if (checkCentre) {
      EXPECT_EQ(At(screen, middle, middle), Black) << "no minibrot at the centre";
    }
    EXPECT_NE(At(screen, 0, 0), Black) << "the picture's corner does not escape";
    WriteShot(name, x.Capture(Rect{0, 0, 1300, 1024}));
    system(("rm -f '" + folder_ + "'/*.toml").c_str());  // for the next save
  }
};

TEST_F(MinibrotWindowTest, MMovesToTheMinibrotAndAgainHalfwayToItsJuliaSet) {
  const std::string start = std::string(ZENTROLUX_LOCATIONS) + "/1e14.toml";
  DeepLocation view;
  ASSERT_EQ(ReadDeepLocationFile(start, &view), "");
  const FoundMinibrot found = FindMinibrot(view);
  ASSERT_NE(found.Period, 0u) << found.Failure;

  ASSERT_TRUE(x.LaunchCommand({ZENTROLUX_PROGRAM, "--location", start}, false, {}));
  ASSERT_TRUE(x.FindWindow(WindowTitle, StartSeconds)) << x.StandardError();
  ASSERT_TRUE(LabelReads(LabelStatus, ReadyText, StartSeconds));

  x.TypeKey("m");
  EXPECT_TRUE(
      LabelReads(LabelZoom, DeepZoomText(DeepZoomShortText(found.Frame.Zoom)), ReactSeconds))
      << "M did not move to the minibrot's zoom";
  EXPECT_TRUE(LabelReads(LabelStatus, MinibrotPeriodText(found.Period), ReactSeconds));
  EXPECT_TRUE(LabelReads(LabelDepth, DeepDepthText(found.Frame.Iterations), ReactSeconds));
  ShowsAndSaves(found.Frame, "minibrot-framed", true);

  x.TypeKey("m");
  EXPECT_TRUE(
      LabelReads(LabelZoom, DeepZoomText(DeepZoomShortText(found.Halfway.Zoom)), ReactSeconds))
      << "M again did not zoom halfway";
  EXPECT_TRUE(LabelReads(LabelStatus, MinibrotJuliaText(found.Period), ReactSeconds));
  // Its pixels are wider than the minibrot: none need be black.
  ShowsAndSaves(found.Halfway, "minibrot-julia-halfway", false);
}

}  // namespace
