// Deep mode in the real window under Xvfb: locations opened and saved,
// zoom steps by the button and the wheel, a whole picture of a step's view
// at once and its render completing after a short press, and the
// hand-over at the double view's limit, checked by reading the screen back
// against zentrolux-bench's counts of the same location.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/deep/location/deep_view.h"
#include "engine/picture.h"
#include "engine/view.h"
#include "formats/location_file.h"
#include "tests/deep_window_fixture.h"

namespace {

// Liveness bounds for long runs of renders, far beyond what they need.
constexpr double LongRunSeconds = 900.0;
// The double view's zoom steps to its limit (see ZoomIn).
constexpr int StepsToTheLimit = 767;

std::string Location(const char* name) { return std::string(ZENTROLUX_LOCATIONS) + "/" + name; }

// Label 2's text for a zoom: three significant digits.
std::string ZoomLabel(double zoom) {
  const int exponent = static_cast<int>(std::floor(std::log10(zoom)));
  char text[64];
  snprintf(text, sizeof text, "Zoom = %.2fe%d", zoom / std::pow(10.0, exponent), exponent);
  return text;
}

class DeepWindowTest : public DeepWindowFixture {
 protected:
  void Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{ZENTROLUX_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ASSERT_TRUE(x.LaunchCommand(command, false, {}));
    ASSERT_TRUE(x.FindWindow(WindowTitle, StartSeconds)) << x.StandardError();
  }

  bool Reads(LabelId id, const std::string& text) { return x.Capture(Area(id)) == Label(id, text); }
  // The first of zooms that label 2 shows, or -1.
  int ShownZoom(const std::vector<double>& zooms) {
    const Pixels shown = x.Capture(Area(LabelZoom));
    for (size_t i = 0; i < zooms.size(); ++i) {
      if (shown == Label(LabelZoom, ZoomLabel(zooms[i]))) return static_cast<int>(i);
    }
    return -1;
  }
  void Shot(const std::string& name) { WriteShot(name, x.Capture(Rect{0, 0, 1300, 1024})); }
};

TEST_F(DeepWindowTest, OpensALocationAsTheBenchmarkRendersIt) {
  const std::string location = Location("window-2e13.toml");
  const Pixels expected = DeepBenchPixels(ZENTROLUX_BENCH, location);
  ASSERT_EQ(expected.Words.size(), static_cast<size_t>(PixelCount));
  Start({"--location", location});
  EXPECT_TRUE(WaitUntil(StartSeconds, [&] { return x.Capture(PictureArea) == expected; }))
      << Difference(expected, x.Capture(PictureArea));
  EXPECT_TRUE(LabelReads(LabelStatus, "Ready", ReactSeconds));
  EXPECT_TRUE(Reads(LabelZoom, "Zoom = 2.00e13"));
  EXPECT_TRUE(Reads(LabelDepth, "Iterationstiefe = 1500"));
  Shot("deep-location");
}

// At the public 5e113 view the pointer labels, read back from the screen,
// differ at every pair of neighbouring pixels: stretches of 24 pairs along
// rows and down columns at both edges, near (50, 50), in the middle and
// near (1000, 1000) (every pair of a whole row would take minutes of
// pointer moves). Each label's text fits it: nothing is clipped.
TEST_F(DeepWindowTest, NeighbouringPixelsPointerLabelsReadDifferently) {
  const std::string file = Location("5e113.toml");
  DeepLocation at;
  ASSERT_EQ(ReadDeepLocationFile(file, &at), "");
  Start({"--location", file});
  ASSERT_TRUE(LabelReads(LabelStatus, "Ready", LongRunSeconds));
  constexpr int Pairs = 24;
  auto text = [&](bool imag, int column, int row) {
    return DeepPositionText(imag ? "Y" : "X", DeepPointText(at, DeepWindowSize, column, row, imag));
  };
  for (bool alongRow : {true, false}) {
    for (int line : {0, 50, 511, 1000, DeepWindowSize - 1}) {
      for (int from : {0, 40, 500, 990, DeepWindowSize - Pairs - 1}) {
        Pixels before;
        for (int i = from; i <= from + Pairs; ++i) {
          const int column = alongRow ? i : line, row = alongRow ? line : i;
          const std::string x4 = text(false, column, row), y5 = text(true, column, row);
          x.MovePointer(column, row);
          ASSERT_TRUE(LabelReads(LabelPositionX, x4, ReactSeconds)) << x4;
          ASSERT_TRUE(LabelReads(LabelPositionY, y5, ReactSeconds)) << y5;
          const Pixels now = x.Capture(Area(alongRow ? LabelPositionX : LabelPositionY));
          if (i > from) {
            ASSERT_NE(now, before) << "(" << column << ", " << row << ") reads as its neighbour";
          }
          before = now;
          // The text ends before the label does: its last columns are bare.
          for (int r = 0; r < now.Height; ++r) {
            for (int c = now.Width - 3; c < now.Width; ++c)
              ASSERT_EQ(now.Words[r * now.Width + c], BackgroundWord) << "clipped: " << x4;
          }
        }
      }
    }
  }
  // What the user saw: (50, 50) and (1000, 1000) read the same.
  std::vector<Pixels> far;
  for (int at : {50, 1000}) {
    x.MovePointer(at, at);
    ASSERT_TRUE(LabelReads(LabelPositionX, text(false, at, at), ReactSeconds));
    far.push_back(x.Capture(Area(LabelPositionX)));
  }
  EXPECT_NE(far[0], far[1]) << "(50, 50) and (1000, 1000) read the same";
  Shot("deep-pointer-labels");
}

// D after a deep render: at zoom 1000 the double view's picture of the
// place, rendered at once, and label 1 says deep mode is off; at 5e113 (as
// at 2e13 there), where the
// double view's 255 iterations draw all black, deep mode stays and label 1
// says why. Neither message is clipped.
TEST_F(DeepWindowTest, DLeavesDeepModeOrSaysWhyNot) {
  auto bare = [&](const Pixels& label) {
    for (int r = 0; r < label.Height; ++r) {
      for (int c = label.Width - 3; c < label.Width; ++c)
        if (label.Words[r * label.Width + c] != BackgroundWord) return false;
    }
    return true;
  };
  // In the seahorse valley at zoom 1000: the double view's 625.
  const std::string shallow = folder_ + "/shallow.toml";
  FILE* file = fopen(shallow.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fputs("real = \"-0.7453\"\nimag = \"0.1127\"\nzoom = \"1000\"\niterations = 2000\n", file);
  fclose(file);
  Start({"--location", shallow});
  ASSERT_TRUE(LabelReads(LabelStatus, "Ready", StartSeconds));
  const Pixels deep = x.Capture(PictureArea);
  x.TypeKey("d");
  EXPECT_TRUE(LabelReads(LabelStatus, DeepModeOffText, ReactSeconds));
  EXPECT_TRUE(LabelReads(LabelZoom, "Zoom = 625.00", ReactSeconds));
  EXPECT_TRUE(Reads(LabelDepth, DepthText));
  EXPECT_NE(x.Capture(PictureArea), deep);
  Shot("deep-d-off");
  x.RequestClose();
  ASSERT_EQ(x.WaitForExit(ExitSeconds), 0) << x.StandardError();

  Start({"--location", Location("5e113.toml")});
  ASSERT_TRUE(LabelReads(LabelStatus, "Ready", LongRunSeconds));
  const Pixels deep5e113 = x.Capture(PictureArea);
  x.TypeKey("d");
  EXPECT_TRUE(LabelReads(LabelStatus, DeepModeStaysText, StartSeconds));
  EXPECT_TRUE(bare(x.Capture(Area(LabelStatus)))) << "label 1 is clipped";
  EXPECT_TRUE(Reads(LabelZoom, "Zoom = 5.00e113"));
  EXPECT_EQ(x.Capture(PictureArea), deep5e113);
  Shot("deep-d-stays");
}

// C recolours the picture on screen, from the smooth palette to the ramp,
// without a new render, and label 1 names the colouring; the distance
// colouring next renders the view again with its distances, to the
// benchmark's distance picture, and from it C gets back to the smooth
// palette without a render; at the public 5e113 location and beside a
// deep minibrot's bulb.
TEST_F(DeepWindowTest, CRecoloursThePictureOnScreen) {
  const char* const names[] = {"5e113.toml", "bulb-5684-1e101.toml"};
  for (const char* name : names) {
    const std::string location = Location(name);
    const Pixels smooth = DeepBenchPixels(ZENTROLUX_BENCH, location);
    const Pixels ramp = DeepBenchPixels(ZENTROLUX_BENCH, location, "ramp");
    const Pixels distance = DeepBenchPixels(ZENTROLUX_BENCH, location, "distance");
    ASSERT_EQ(smooth.Words.size(), static_cast<size_t>(PixelCount)) << name;
    ASSERT_NE(smooth.Words, ramp.Words);
    ASSERT_NE(distance.Words, ramp.Words);
    Start({"--location", location});
    EXPECT_TRUE(WaitUntil(LongRunSeconds, [&] { return x.Capture(PictureArea) == smooth; }))
        << name << ": " << Difference(smooth, x.Capture(PictureArea));
    const std::string shot = std::string("deep-colour-") + (name[0] == '5' ? "5e113" : "bulb");
    Shot(shot + "-smooth");
    x.TypeKey("c");
    EXPECT_TRUE(WaitUntil(ReactSeconds, [&] { return x.Capture(PictureArea) == ramp; }))
        << name << ": " << Difference(ramp, x.Capture(PictureArea));
    EXPECT_TRUE(LabelReads(LabelStatus, "Farben = ramp, Dichte = 3", ReactSeconds));
    Shot(shot + "-ramp");
    // Back in two seconds: label 1 says the picture is ready.
    EXPECT_TRUE(LabelReads(LabelStatus, "Ready", ReactSeconds));
    x.TypeKey("c");
    EXPECT_TRUE(LabelReads(LabelStatus, "Farben = distance, Dichte = 3", ReactSeconds));
    EXPECT_TRUE(WaitUntil(LongRunSeconds, [&] { return x.Capture(PictureArea) == distance; }))
        << name << ": " << Difference(distance, x.Capture(PictureArea));
    EXPECT_TRUE(LabelReads(LabelStatus, "Ready", LongRunSeconds));
    Shot(shot + "-distance");
    x.TypeKey("c");
    EXPECT_TRUE(WaitUntil(ReactSeconds, [&] { return x.Capture(PictureArea) == smooth; }))
        << name << ": " << Difference(smooth, x.Capture(PictureArea));
    EXPECT_TRUE(LabelReads(LabelStatus, "Farben = smooth, Dichte = 3", ReactSeconds));
    if (name == names[0]) {  // the last one TearDown closes
      x.RequestClose();
      EXPECT_EQ(x.WaitForExit(ExitSeconds), 0) << x.StandardError();
    }
  }
}

// A held left button doubles the zoom at every render; the wheel zooms by a
// notch; S saves a location that the benchmark renders to the screen's
// picture.
TEST_F(DeepWindowTest, ZoomStepsAndASavedLocationGiveTheScreensPicture) {
  Start({"--location", Location("window-2e13.toml")});
  ASSERT_TRUE(LabelReads(LabelStatus, "Ready", StartSeconds));
  std::vector<double> zooms;
  for (double zoom = 2e13; zoom < 1e40; zoom *= 2) zooms.push_back(zoom);
  x.MovePointer(600, 400);
  x.Button(1, true);
  // Each render's zoom is twice the last one's: label 2 steps through them
  // (a step follows the last one's first pass, so a look may miss some).
  int seen = 0;
  while (seen < 3) {
    ASSERT_TRUE(WaitUntil(StartSeconds, [&] { return ShownZoom(zooms) > seen; }))
        << "the zoom stopped at " << ZoomLabel(zooms[seen]);
    seen = ShownZoom(zooms);
  }
  x.Button(1, false);
  ASSERT_TRUE(x.AwaitRepaints(3, StartSeconds)) << "the release was not taken";
  ASSERT_TRUE(LabelReads(LabelStatus, "Ready", StartSeconds));
  const int held = ShownZoom(zooms);
  ASSERT_GE(held, 3) << "the zoom steps were not doublings";

  x.MovePointer(300, 700);
  x.Button(4, true);  // the wheel, one notch away from the user
  x.Button(4, false);
  ASSERT_TRUE(WaitUntil(StartSeconds, [&] { return ShownZoom(zooms) == held + 1; }))
      << "a wheel notch did not double the zoom";
  ASSERT_TRUE(LabelReads(LabelStatus, "Ready", StartSeconds));

  x.TypeKey("s");
  ASSERT_TRUE(WaitUntil(ReactSeconds, [&] { return !SavedLocation().empty(); }))
      << "S saved no location";
  const Pixels screen = x.Capture(PictureArea);
  const Pixels saved = DeepBenchPixels(ZENTROLUX_BENCH, SavedLocation());
  EXPECT_EQ(saved, screen) << Difference(saved, screen);
  Shot("deep-saved");
}

// Rows y of a that are row y of b too.
int SameRows(const Pixels& a, const Pixels& b) {
  int same = 0;
  for (int y = 0; y < a.Height; ++y) {
    const auto row = a.Words.begin() + static_cast<size_t>(y) * a.Width;
    same += std::equal(row, row + a.Width, b.Words.begin() + static_cast<size_t>(y) * b.Width);
  }
  return same;
}

// Whether every square of side s from a multiple of s is of one colour: a
// picture of a pass of every s-th pixel or coarser.
bool InSquaresOf(const Pixels& picture, int s) {
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width; ++x) {
      const size_t corner = static_cast<size_t>(y - y % s) * picture.Width + (x - x % s);
      if (picture.Words[static_cast<size_t>(y) * picture.Width + x] != picture.Words[corner])
        return false;
    }
  }
  return true;
}

// At the public 5e227 view a wheel notch shows a whole picture of the new
// view at once: every screenshot after it that differs from the old
// picture holds no row of it (first the old picture scaled about the
// pointer, then the passes from every 16th pixel to all), and the complete
// picture is the benchmark's of the view saved. Prints how soon after the
// notch the screen first changed and first held a whole coarse pass.
TEST_F(DeepWindowTest, AWheelNotchShowsAWholePictureOfTheNewViewAtOnce) {
  const std::string location = Location("5e227.toml");
  const Pixels first = DeepBenchPixels(ZENTROLUX_BENCH, location);
  ASSERT_EQ(first.Words.size(), static_cast<size_t>(PixelCount));
  Start({"--location", location});
  ASSERT_TRUE(WaitUntil(LongRunSeconds, [&] { return x.Capture(PictureArea) == first; }))
      << Difference(first, x.Capture(PictureArea));
  ASSERT_TRUE(LabelReads(LabelStatus, "Ready", ReactSeconds));
  // Label 7, the time, is written when a render completes.
  const Pixels firstTime = x.Capture(Area(LabelTime));
  x.MovePointer(300, 700);
  ASSERT_TRUE(x.AwaitRepaints(3, ReactSeconds)) << "the pointer move was not taken";
  x.Button(4, true);
  x.Button(4, false);
  const double notch = Now();
  double changed = -1.0, coarse = -1.0;
  int looks = 0;
  for (;;) {
    // The labels before the picture: Ready and a new time there mean the
    // look after them sees the complete picture.
    const bool done = Reads(LabelStatus, "Ready") && x.Capture(Area(LabelTime)) != firstTime;
    const Pixels shot = x.Capture(PictureArea);
    const double at = Now() - notch;
    ++looks;
    if (shot != first) {
      if (changed < 0.0) {
        changed = at;
        WriteShot("deep-notch-first-change", shot);
      }
      ASSERT_EQ(SameRows(shot, first), 0)
          << "a row of the old picture is left, " << at << " s after the notch";
      if (coarse < 0.0 && InSquaresOf(shot, 4)) {
        coarse = at;
        WriteShot("deep-notch-coarse", shot);
      }
      if (done) break;
    }
    ASSERT_LT(at, LongRunSeconds) << "the notch's render did not complete";
    SleepSeconds(0.02);  // the looks share the program's cores: not all of them
  }
  printf(
      "after the notch: the screen changed at %.3f s, a whole coarse pass stood at %.3f s "
      "(%d looks)\n",
      changed, coarse, looks);
  EXPECT_TRUE(Reads(LabelZoom, "Zoom = 1.00e228"));
  Shot("deep-notch-complete");
  x.TypeKey("s");
  ASSERT_TRUE(WaitUntil(ReactSeconds, [&] { return !SavedLocation().empty(); }))
      << "S saved no location";
  const Pixels screen = x.Capture(PictureArea);
  const Pixels saved = DeepBenchPixels(ZENTROLUX_BENCH, SavedLocation());
  EXPECT_EQ(saved, screen) << Difference(saved, screen);
}

// A press and release of 0.2 s at 5e113, shorter than a render there:
// the zoomed view stays, its render completes, to the benchmark's picture
// of the view saved.
TEST_F(DeepWindowTest, AShortPressLeavesTheZoomedViewCompleted) {
  Start({"--location", Location("5e113.toml")});
  ASSERT_TRUE(LabelReads(LabelStatus, "Ready", LongRunSeconds));
  const Pixels first = x.Capture(PictureArea);
  const Pixels firstTime = x.Capture(Area(LabelTime));
  std::vector<double> zooms;
  for (double zoom = 1e114; zoom < 1e140; zoom *= 2) zooms.push_back(zoom);
  x.MovePointer(600, 400);
  ASSERT_TRUE(x.AwaitRepaints(3, ReactSeconds)) << "the pointer move was not taken";
  x.Button(1, true);
  SleepSeconds(0.2);  // how long the user holds it
  x.Button(1, false);
  ASSERT_TRUE(x.AwaitRepaints(3, StartSeconds)) << "the release was not taken";
  // Label 7, the time, is written when a render completes.
  ASSERT_TRUE(WaitUntil(LongRunSeconds, [&] {
    return Reads(LabelStatus, "Ready") && x.Capture(Area(LabelTime)) != firstTime;
  })) << "the render did not complete";
  const int zoomed = ShownZoom(zooms);
  EXPECT_GE(zoomed, 0) << "label 2 shows no doubling of 5e113";
  printf("a press of 0.2 s zoomed to %s\n", zoomed >= 0 ? ZoomLabel(zooms[zoomed]).c_str() : "?");
  const Pixels screen = x.Capture(PictureArea);
  EXPECT_NE(screen, first);
  x.TypeKey("s");
  ASSERT_TRUE(WaitUntil(ReactSeconds, [&] { return !SavedLocation().empty(); }))
      << "S saved no location";
  const Pixels saved = DeepBenchPixels(ZENTROLUX_BENCH, SavedLocation());
  EXPECT_EQ(saved, screen) << Difference(saved, screen);
  Shot("deep-short-press");
}

// Started with --deep, a held left button goes past the double view's
// limit without a step back: the first deep render doubles the zoom of the
// last picture, whose pixel spacing it keeps.
TEST_F(DeepWindowTest, HeldLeftButtonGoesOnPastTheLimit) {
  Start({"--deep"});
  ASSERT_TRUE(WaitUntil(StartSeconds, [&] { return x.Capture(PictureArea) == FirstViewPixels(); }));
  ViewState view = InitView();
  for (int i = 0; i < StepsToTheLimit; ++i) ZoomIn(view);
  ASSERT_FALSE(ZoomIn(view));
  // Deep zoom 4 / (1024 x step) for the column step 2.5 / (1024 x zoom).
  const double handedOver = view.Zoom * 4.0 / 2.5;
  x.MovePointer(WarpPointColumn, WarpPointRow);
  x.Button(1, true);
  std::vector<double> zooms;
  for (double zoom = 2 * handedOver; zoom < 1e40; zoom *= 2) zooms.push_back(zoom);
  // A step follows the last one's first pass: a look may miss some.
  EXPECT_TRUE(WaitUntil(LongRunSeconds, [&] { return ShownZoom(zooms) >= 0; }))
      << "no deep render after the limit";
  EXPECT_TRUE(WaitUntil(StartSeconds, [&] { return ShownZoom(zooms) >= 1; }))
      << "the deep zoom did not go on";
  x.Button(1, false);
  EXPECT_TRUE(LabelReads(LabelStatus, "Ready", StartSeconds));
  Shot("deep-handover");
}

}  // namespace
