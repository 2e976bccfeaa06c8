// Deep mode's logic against the scripted window: how it is entered and
// left, the hand-over at the limit, cancelled renders, the cap keys, the
// command line, and saving a view.
#include "shell/deep_mode.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/deep/location/deep_geometry.h"
#include "engine/deep/location/deep_view.h"
#include "engine/deep/numbers/mpfr_number.h"
#include "engine/deep/picture/deep_colour.h"
#include "formats/location_file.h"
#include "shell/command_line.h"
#include "shell/deep_render_job.h"
#include "shell/fake/fake_platform.h"
#include "shell/interaction_loop.h"
#include "shell/label_layout.h"
#include "shell/shell_state.h"
#include "shell/view_save.h"
#include "system/memory_budget.h"
#include "tests/scripted_shell.h"

namespace {

std::string Location(const char* name) { return std::string(ZENTROLUX_LOCATIONS) + "/" + name; }

class DeepLoopTest : public testing::Test, protected ScriptedShell {
 protected:
  // Runs the loop over the script, which the loop takes at full speed: a
  // deep render started there is still running at the end, and the close
  // request cancels it.
  void Run(std::vector<FakeStep> steps) {
    steps.push_back({CloseRequest});
    fake.Steps.assign(steps.begin(), steps.end());
    InteractionLoop(shell);
    EXPECT_FALSE(DeepRenderRunning(shell));
  }
  std::vector<std::string> Texts(LabelId id) const { return fake.LabelTexts(id); }
  void AtTheLimit() {
    while (ZoomIn(shell.View)) Recentre(shell.View);
  }
};

TEST_F(DeepLoopTest, AtTheLimitAHeldButtonRendersNothingOutsideDeepMode) {
  AtTheLimit();
  Run({{LeftDown}, {NoEvent}, {NoEvent}});
  EXPECT_TRUE(Texts(LabelZoom).empty()) << "a render at the limit";
}

TEST_F(DeepLoopTest, AtTheLimitAHeldButtonHandsOverInDeepMode) {
  AtTheLimit();
  shell.Deep.HandOver = true;
  Run({{LeftDown}, {NoEvent}, {NoEvent}});
  // 4 / (1024 x step) for the view's column step 2.5 / (1024 x zoom),
  // doubled by the first deep step: past 4.06e13, no step back.
  const std::vector<std::string> zooms = Texts(LabelZoom);
  ASSERT_EQ(zooms.size(), 1u);
  EXPECT_EQ(zooms[0], "Zoom = 1.30e14");
  EXPECT_EQ(fake.LabelWidths[LabelStatus], DeepLabelWidth);
  EXPECT_EQ(fake.Labels[LabelDepth], "Iterationstiefe = 3613");  // 256 x log10(1.30e14)
}

TEST_F(DeepLoopTest, DTogglesFromTheNextRenderAndTheMiddleButtonLeaves) {
  Run({{KeyDeepMode}, {NoEvent}, {NoEvent}});
  EXPECT_EQ(fake.Count("present"), 0) << "D alone rendered";
  EXPECT_TRUE(shell.Deep.On);
  // Every label says so at once: the deep zoom of the picture on screen,
  // its cap, and the pointer's point with a deep picture's digits.
  EXPECT_EQ(fake.Labels[LabelStatus], DeepModeOnText);
  EXPECT_EQ(fake.Labels[LabelZoom], "Zoom = 1.60e0");
  EXPECT_EQ(fake.Labels[LabelDepth], "Iterationstiefe = 256");
  EXPECT_EQ(
      fake.Labels[LabelPositionX],
      DeepPositionText("X", DeepPointText(shell.Deep.Location, DeepWindowSize, 512, 512, false)));
  // The next render is deep, at the picture on screen: zoom 1.6, doubled.
  fake.Log.clear();
  Run({{NoEvent}, {LeftDown}, {NoEvent}, {LeftUp}, {NoEvent}});
  ASSERT_FALSE(Texts(LabelZoom).empty());
  EXPECT_EQ(Texts(LabelZoom).front(), "Zoom = 3.20e0");
  // Started without --deep: the middle button's first view is the double
  // view's, with its labels.
  fake.Log.clear();
  Run({{NoEvent}, {MiddleDown}, {NoEvent}});
  EXPECT_FALSE(shell.Deep.On);
  EXPECT_FALSE(shell.Deep.HandOver);
  EXPECT_EQ(fake.Labels[LabelZoom], "Zoom = 1.00");
  EXPECT_EQ(fake.Labels[LabelDepth], DepthText);
  EXPECT_EQ(fake.LabelWidths[LabelStatus], LabelPlaces[LabelStatus - 1].Width);
  EXPECT_EQ(fake.LabelWidths[LabelDepth], LabelPlaces[LabelDepth - 1].Width);
  // With --deep it stays ready to hand over.
  shell.Deep.StartedDeep = true;
  Run({{KeyDeepMode}, {NoEvent}, {MiddleDown}, {NoEvent}});
  EXPECT_FALSE(shell.Deep.On);
  EXPECT_TRUE(shell.Deep.HandOver);
}

// Every band of the double view at the cap: all black, each band its own rows.
int64_t AllAtTheCap(int band, const ViewSnapshot&, PixelWord* pixels) {
  PixelWord* first = pixels + static_cast<size_t>(band) * PixelsPerBand;
  std::fill(first, first + PixelsPerBand, 0);
  return static_cast<int64_t>(PixelsPerBand) * MaxIterations;
}

// D after a deep render and S, then a middle click, as a user tried them:
// every label true to the mode entered at once, the double view's picture
// of the place rendered at once, and the buttons acting in the mode entered.
class DeepModeOffTest : public DeepLoopTest {
 protected:
  void SetUp() override {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    folder_ = std::filesystem::temp_directory_path() / ("zentrolux-d-" + std::to_string(now));
    ASSERT_TRUE(std::filesystem::create_directory(folder_));
    std::filesystem::current_path(folder_);
    ASSERT_EQ(ReadDeepLocationFile(Location("window-2e13.toml"), &location_), "");
    fake.X = fake.Y = WarpPointColumn;  // where every render leaves it: it need not move
    OpenDeepLocation(shell, location_);
    while (!shell.Deep.Job.Finished.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ServeDeepRender(shell);
    ASSERT_TRUE(shell.Deep.ShownIsDeep);
    deepPicture_ = fake.Picture;
    Run({{KeySave}, {NoEvent}});
    ASSERT_EQ(fake.Labels[LabelStatus].rfind("Saved ", 0), 0u) << fake.Labels[LabelStatus];
    fake.Log.clear();
  }
  void TearDown() override {
    std::filesystem::current_path("/");
    std::filesystem::remove_all(folder_);
  }
  std::string DoubleX() const {
    ViewState view = shell.View;
    view.PointerColumn = fake.X;
    return PositionXText(PointerToPlaneX(view));
  }
  std::string DoubleY() const {
    ViewState view = shell.View;
    view.PointerRow = fake.Y;
    return PositionYText(PointerToPlaneY(view));
  }
  std::filesystem::path folder_;
  DeepLocation location_;
  std::vector<PixelWord> deepPicture_;
};

TEST_F(DeepModeOffTest, DShowsTheDoubleViewOfThePlaceWithItsLabels) {
  Run({{KeyDeepMode}, {NoEvent}});
  EXPECT_FALSE(shell.Deep.On);
  EXPECT_EQ(fake.Labels[LabelStatus], DeepModeOffText);
  EXPECT_EQ(fake.LabelWidths[LabelStatus], DeepLabelWidth) << "the message is cut";
  // The same column step: deep zoom 2e13 is the double view's 1.25e13.
  EXPECT_EQ(fake.Labels[LabelZoom], "Zoom = 12500000000000.00");
  EXPECT_EQ(fake.Labels[LabelDepth], DepthText);
  EXPECT_EQ(fake.Labels[LabelPositionX], DoubleX());
  EXPECT_EQ(fake.Labels[LabelPositionY], DoubleY());
  // Rendered at once, about the deep picture's centre.
  EXPECT_EQ(fake.Count("present"), 1);
  EXPECT_NE(fake.Picture, deepPicture_);
  const DeepLocation place = LocationOfView(shell.View, MaxIterations);
  EXPECT_NEAR(std::stod(place.Real), std::stod(location_.Real), 1e-15);
  EXPECT_NEAR(std::stod(place.Imag), std::stod(location_.Imag), 1e-15);
  EXPECT_EQ(fake.Labels[LabelIterations].rfind("Iterationen = 0 ", 0), 0u);
  // The right button zooms the double view out from there.
  Run({{RightDown}, {NoEvent}, {RightUp}, {NoEvent}});
  EXPECT_EQ(fake.Labels[LabelZoom], ZoomText((1.25e13 / ZoomStepFactor) - ZoomStepTerm));
  // A middle click: the first view, and labels 4 and 5 of it at once.
  fake.Log.clear();
  Run({{MiddleDown}, {NoEvent}});
  EXPECT_EQ(fake.Labels[LabelZoom], "Zoom = 1.00");
  EXPECT_EQ(fake.Labels[LabelPositionX], DoubleX());
  EXPECT_EQ(fake.Labels[LabelPositionY], DoubleY());
}

TEST_F(DeepModeOffTest, AMiddleClickInDeepModeRewritesThePointerLabelsAtOnce) {
  Run({{MiddleDown}, {NoEvent}});
  EXPECT_FALSE(shell.Deep.On);
  EXPECT_EQ(fake.Labels[LabelZoom], "Zoom = 1.00");
  EXPECT_EQ(fake.Labels[LabelPositionX], DoubleX());
  EXPECT_EQ(fake.Labels[LabelPositionY], DoubleY());
}

// Where the double view's 255 iterations draw nothing, D keeps deep mode,
// its picture and labels, and says why.
TEST_F(DeepModeOffTest, WhereTheDoubleViewDrawsAllBlackDeepModeStays) {
  shell.Setup.BandKernel = Kernel{"cap", AllAtTheCap};
  const std::string zoom = fake.Labels[LabelZoom];
  Run({{KeyDeepMode}, {NoEvent}});
  EXPECT_TRUE(shell.Deep.On);
  EXPECT_EQ(fake.Labels[LabelStatus], DeepModeStaysText);
  EXPECT_EQ(fake.Labels[LabelZoom], zoom);
  EXPECT_EQ(fake.Labels[LabelDepth], "Iterationstiefe = 1500");
  EXPECT_EQ(fake.Picture, deepPicture_);
  EXPECT_EQ(fake.Count("present"), 0);
  // The wheel goes on in deep mode.
  Run({{WheelIn}, {NoEvent}});
  EXPECT_EQ(Texts(LabelZoom).front(), "Zoom = 4.00e13");
}

// A press or a notch that cannot zoom in further leaves the render under
// way alone: seconds of a reference orbit at 66,000 bits.
TEST_F(DeepLoopTest, AtTheDeepestZoomAPressNeitherRendersNorStops) {
  OpenDeepLocation(shell, DeepLocation{"-1.9", "0", MostDeepZoomText, 20000, {}});
  Run({{LeftDown}, {NoEvent}, {NoEvent}, {WheelIn}, {NoEvent}});
  const std::vector<std::string> zooms = {"Zoom = 1.00e20000"};
  EXPECT_EQ(Texts(LabelZoom), zooms);
  // Label 1 reads Ready first when the close request stops the render.
  const auto wheel = std::find(fake.Log.begin(), fake.Log.end(), "poll " + std::to_string(WheelIn));
  const auto ready =
      std::find(fake.Log.begin(), fake.Log.end(), std::string("label 1 ") + ReadyText);
  EXPECT_TRUE(wheel < ready) << "the render stopped before the close request";
}

// The memory the window takes as available, lowered for one test.
class LoweredMemory {
 public:
#ifdef _WIN32
  explicit LoweredMemory(const char* bytes) { _putenv_s(AvailableMemoryVariable, bytes); }
  ~LoweredMemory() { _putenv_s(AvailableMemoryVariable, ""); }  // "": unset
#else
  explicit LoweredMemory(const char* bytes) { setenv(AvailableMemoryVariable, bytes, 1); }
  ~LoweredMemory() { unsetenv(AvailableMemoryVariable); }
#endif
};

// The render under way to its end, taken in as the loop takes it.
void FinishRender(ShellState& shell) {
  while (!shell.Deep.Job.Finished.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ServeDeepRender(shell);
  EXPECT_FALSE(DeepRenderRunning(shell));
}

// A press and release, even in one pass of the loop, zoom: the step's
// render goes on to its end, and its view and picture stay.
TEST_F(DeepLoopTest, AShortPressZoomsAndItsRenderCompletes) {
  DeepLocation at;
  ASSERT_EQ(ReadDeepLocationFile(Location("window-2e13.toml"), &at), "");
  OpenDeepLocation(shell, at);
  FinishRender(shell);
  const std::vector<PixelWord> before = fake.Picture;
  Run({{LeftDown},
       {LeftUp},
       {NoEvent, -2, -2,
        [&] {
          while (!shell.Deep.Job.Finished.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }},
       {NoEvent}});
  EXPECT_EQ(fake.Labels[LabelZoom], "Zoom = 4.00e13");
  EXPECT_EQ(shell.Deep.Shown.Zoom, "4e13");
  EXPECT_EQ(fake.Labels[LabelStatus], ReadyText);
  EXPECT_EQ(Texts(LabelTime).size(), 2u) << "the step's render did not complete";
  EXPECT_EQ(fake.Picture, shell.Deep.ShownPixels);
  EXPECT_NE(fake.Picture, before);
}

// A step shows the picture on screen at once, scaled about the pointer to
// the new zoom, each pixel its nearest one of the old picture; so does a
// step while that render is under way, from the scaled picture; a step out
// leaves black where the old picture does not reach. The slow view's
// renders put no tile on screen here: only the loop takes them.
TEST_F(DeepLoopTest, AStepShowsThePictureOnScreenScaledToItsView) {
  DeepLocation slow;
  ASSERT_EQ(ReadDeepLocationFile(Location("window-slow.toml"), &slow), "");
  OpenDeepLocation(shell, slow);
  for (int r = 0; r < PictureSize; ++r) {
    for (int p = 0; p < PictureSize; ++p)
      fake.Picture[r * PictureSize + p] = r * PictureSize + p + 1;
  }
  const std::vector<PixelWord> first = fake.Picture;
  // The old pixel that pixel i of the new view shows, zoomed by factor
  // about old pixel c: the new centre, between pixels 511 and 512, is c's.
  auto from = [](int c, int i, double factor) {
    return static_cast<int>(floor(c + 0.5 + (i - 511.5) / factor));
  };
  auto scaled = [&](const std::vector<PixelWord>& old, int column, int row, double factor) {
    std::vector<PixelWord> picture(PixelCount, 0);
    for (int r = 0; r < PictureSize; ++r) {
      for (int p = 0; p < PictureSize; ++p) {
        const int p0 = from(column, p, factor), r0 = from(row, r, factor);
        if (p0 >= 0 && p0 < PictureSize && r0 >= 0 && r0 < PictureSize)
          picture[r * PictureSize + p] = old[r0 * PictureSize + p0];
      }
    }
    return picture;
  };
  ASSERT_TRUE(StepDeepZoom(shell, 300, 700, 1));
  EXPECT_EQ(fake.Labels[LabelZoom], "Zoom = 2.00e0");
  const std::vector<PixelWord> in = scaled(first, 300, 700, 2.0);
  EXPECT_EQ(fake.Picture, in);
  ASSERT_TRUE(DeepRenderRunning(shell));
  ASSERT_TRUE(StepDeepZoom(shell, 100, 900, -1));
  EXPECT_EQ(fake.Labels[LabelZoom], "Zoom = 1.00e0");
  const std::vector<PixelWord> out = scaled(in, 100, 900, 0.5);
  EXPECT_EQ(fake.Picture, out);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0u), PixelCount - 512 * 512);
  Run({{NoEvent}});
}

// A view whose render surely needs more than the memory there is (the
// window's pictures and the orbit's first stretch) starts no render; label
// 1 says what it would need.
TEST_F(DeepLoopTest, ARenderPastTheMachinesMemoryIsNotStarted) {
  LoweredMemory lowered("20000000");
  OpenDeepLocation(shell, DeepLocation{"-1.9", "0", "1e5", MostDeepIterations, {}});
  EXPECT_FALSE(DeepRenderRunning(shell));
  const std::vector<std::string> status = Texts(LabelStatus);
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.back(), "Not rendered: needs at least 116.0 MB, 20.0 MB free");
  Run({{NoEvent}});
}

// A step whose reference orbit passes the memory there is stops there:
// label 1 says why, and the last picture and its place stay. The orbit of
// -2 stays at 2: it runs to any cap, and the pixels about it escape at once.
// 60 MB hold some 88,000 iterations with the window's pictures; the kept
// orbit of 65,536 serves twice its cap.
TEST_F(DeepLoopTest, AStepWhoseOrbitPassesTheMemoryStopsAndKeepsThePicture) {
  LoweredMemory lowered("250000000");
  OpenDeepLocation(shell, DeepLocation{"-2", "0", "1e5", 65536, {}});
  FinishRender(shell);
  ChangeDeepCap(shell, 1);
  FinishRender(shell);
  ASSERT_EQ(fake.Labels[LabelStatus], ReadyText);
  ASSERT_EQ(fake.Labels[LabelDepth], "Iterationstiefe = 131072");
  const std::vector<PixelWord> shown = fake.Picture;
  ChangeDeepCap(shell, 1);  // a fresh orbit for 262,144
  ASSERT_TRUE(DeepRenderRunning(shell));
  FinishRender(shell);
  EXPECT_EQ(fake.Labels[LabelStatus], "Not rendered: needs more than the 250.0 MB free");
  EXPECT_EQ(fake.Picture, shown);
  EXPECT_EQ(shell.Deep.Location.Iterations, 131072u);
  EXPECT_EQ(fake.Labels[LabelDepth], "Iterationstiefe = 131072");
  // The next step goes on from the picture shown, at its cap.
  ChangeDeepCap(shell, -1);
  EXPECT_EQ(shell.Deep.Job.Location.Iterations, 65536u);
  Run({{NoEvent}});
}

TEST_F(DeepLoopTest, PlusAndMinusDoubleAndHalveTheCap) {
  DeepLocation slow;
  ASSERT_EQ(ReadDeepLocationFile(Location("window-slow.toml"), &slow), "");
  OpenDeepLocation(shell, slow);
  Run({{KeyCapUp}, {NoEvent}, {KeyCapUp}, {NoEvent}, {KeyCapDown}, {NoEvent}});
  const std::vector<std::string> caps = Texts(LabelDepth);
  const std::vector<std::string> expected = {"Iterationstiefe = 200000", "Iterationstiefe = 200000",
                                             "Iterationstiefe = 400000", "Iterationstiefe = 800000",
                                             "Iterationstiefe = 400000"};
  EXPECT_EQ(caps, expected);
  // Zoom steps keep the factor: the rule's cap at zoom 2 is 256, times 1562.5.
  Run({{WheelIn}, {NoEvent}});
  EXPECT_EQ(fake.Labels[LabelDepth], "Iterationstiefe = 400000");
}

// C, [ and ] recolour the picture on screen from its values, with no new
// render, and label 1 names the colouring; the distance colouring, whose
// values the picture lacks, renders the same view again with them, and
// from there C recolours without rendering.
TEST_F(DeepLoopTest, ColouringKeysRecolourWithoutRendering) {
  DeepLocation quick;
  ASSERT_EQ(ReadDeepLocationFile(Location("window-2e13.toml"), &quick), "");
  const auto finish = [&] {
    while (!shell.Deep.Job.Finished.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ServeDeepRender(shell);
    ASSERT_FALSE(DeepRenderRunning(shell));
  };
  OpenDeepLocation(shell, quick);
  finish();
  EXPECT_FALSE(shell.Deep.Job.WithDistances) << "distances for a colouring that reads none";
  const DeepPicture result = shell.Deep.Job.Result;
  const std::vector<PixelWord> smooth = fake.Picture;
  fake.Log.clear();
  Run({{KeyColouring}, {NoEvent}});
  EXPECT_TRUE(Texts(LabelZoom).empty()) << "a new render";
  EXPECT_EQ(Texts(LabelStatus).front(), "Farben = ramp, Dichte = 3");
  for (size_t i = 0; i < fake.Picture.size(); ++i)
    ASSERT_EQ(fake.Picture[i], DeepColour(result.Counts[i], quick.Iterations)) << i;
  EXPECT_EQ(shell.Deep.ShownPixels, fake.Picture) << "a release would give back other colours";
  fake.Log.clear();
  Run({{KeyDensityUp}, {NoEvent}, {KeyDensityDown}, {NoEvent}});
  const std::vector<std::string> expected = {"Farben = ramp, Dichte = 4.24",
                                             "Farben = ramp, Dichte = 3"};
  std::vector<std::string> texts = Texts(LabelStatus);
  texts.erase(std::remove(texts.begin(), texts.end(), std::string(ReadyText)), texts.end());
  EXPECT_EQ(texts, expected);
  EXPECT_TRUE(Texts(LabelZoom).empty()) << "a new render";

  fake.Log.clear();
  NextDeepColouring(shell);
  ASSERT_STREQ(DeepColourings[shell.Deep.Colouring].Name, "distance");
  ASSERT_TRUE(DeepRenderRunning(shell)) << "no render for the distances";
  EXPECT_TRUE(shell.Deep.Job.WithDistances);
  EXPECT_EQ(Texts(LabelZoom), std::vector<std::string>{"Zoom = 2.00e13"}) << "not the same view";
  finish();
  const DeepPicture withDistances = shell.Deep.Job.Result;
  ASSERT_EQ(withDistances.Counts, result.Counts) << "the distances changed the counts";
  ASSERT_EQ(withDistances.DistanceX.size(), result.Counts.size());
  const DeepColouring& distance = DeepColourings[shell.Deep.Colouring];
  DeepColourSettings settings = shell.Deep.Colours;
  settings.Cap = quick.Iterations;
  for (size_t i = 0; i < fake.Picture.size(); ++i) {
    const float length = DeepDistanceLength(withDistances.DistanceX[i], withDistances.DistanceY[i]);
    ASSERT_EQ(fake.Picture[i],
              distance.Colour({result.Counts[i], result.Fractions[i], length}, settings))
        << i;
  }
  EXPECT_EQ(shell.Deep.ShownPixels, fake.Picture);
  fake.Log.clear();
  Run({{KeyColouring}, {NoEvent}});
  EXPECT_TRUE(Texts(LabelZoom).empty()) << "a new render";
  EXPECT_EQ(Texts(LabelStatus).front(), "Farben = smooth, Dichte = 3");
  EXPECT_EQ(fake.Picture, smooth);

  // A location that names its colouring opens in it, and a distance one
  // renders its distances at once.
  quick.Colouring = "ramp";
  quick.Density = 8.0;
  OpenDeepLocation(shell, quick);
  EXPECT_STREQ(DeepColourings[shell.Deep.Colouring].Name, "ramp");
  EXPECT_EQ(shell.Deep.Colours.Density, 8.0);
  EXPECT_FALSE(shell.Deep.Job.WithDistances);
  quick.Colouring = "distance";
  OpenDeepLocation(shell, quick);
  EXPECT_TRUE(shell.Deep.Job.WithDistances);
  Run({{NoEvent}});
}

// A rotated view keeps its map through the window: a zoom step turns about
// the pixel under the pointer through it, labels 4 and 5 give that pixel's
// point through it, A renders the same view at 4 samples a pixel, and S
// saves the map.
TEST_F(DeepLoopTest, ARotatedViewKeepsItsMapThroughZoomStepsLabelsSamplesAndSave) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zentrolux-turn-" + std::to_string(now));
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  std::filesystem::current_path(folder);
  std::ifstream plain(Location("window-2e13.toml"));
  std::ofstream(folder / "turned.toml") << plain.rdbuf() << "rotate = 30\n";
  DeepLocation turned;
  ASSERT_EQ(ReadDeepLocationFile((folder / "turned.toml").string(), &turned), "");
  ASSERT_EQ(turned.View.RotateDegrees, 30.0);
  OpenDeepLocation(shell, turned);
  FinishRender(shell);
  const std::vector<PixelWord> oneSample = fake.Picture;

  // The wheel at (700, 300): the new centre is that pixel's point through
  // the map, and the map stays.
  Run({{WheelIn, 700, 300}, {NoEvent}});
  const DeepLocation stepped = shell.Deep.Location;
  EXPECT_DOUBLE_EQ(std::stod(stepped.Zoom), 2 * std::stod(turned.Zoom));
  EXPECT_EQ(stepped.View.RotateDegrees, 30.0);
  const mpfr_prec_t bits = DeepPrecisionBits(stepped, DeepWindowSize) + 16;
  MpfrNumber re(bits), im(bits), read(bits);
  DeepPixelPoint(turned, DeepWindowSize, 700, 300, re, im);
  mpfr_set_str(read, stepped.Real.c_str(), 10, MPFR_RNDN);
  MpfrNumber off(bits);
  mpfr_sub(off, read, re, MPFR_RNDN);
  EXPECT_LT(fabs(mpfr_get_d(off, MPFR_RNDN)), 1e-3 * 4.0 / 4e13 / DeepWindowSize) << stepped.Real;
  // The pointer over pixel (100, 900): labels 4 and 5 within a tenth of a
  // pixel of its point through the map, many pixels from the plain grid's.
  Run({{NoEvent, 100, 900}, {NoEvent}});
  DeepPixelPoint(stepped, DeepWindowSize, 100, 900, re, im);
  DeepLocation unturned = stepped;
  unturned.View = {};
  MpfrNumber plainRe(bits), plainIm(bits), difference(bits);
  DeepPixelPoint(unturned, DeepWindowSize, 100, 900, plainRe, plainIm);
  const double spacing = 4.0 / 4e13 / DeepWindowSize;
  const struct {
    LabelId label;
    const char* axis;
    mpfr_srcptr turnedPoint, plainPoint;
  } axes[] = {{LabelPositionX, "X", re, plainRe}, {LabelPositionY, "Y", im, plainIm}};
  for (const auto& axis : axes) {
    const std::string text = fake.Labels[axis.label];
    const std::string prefix = DeepPositionText(axis.axis, "");
    ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
    std::string digits = text.substr(prefix.size());
    digits.erase(std::remove(digits.begin(), digits.end(), ' '), digits.end());
    ASSERT_EQ(mpfr_set_str(read, digits.c_str(), 10, MPFR_RNDN), 0) << text;
    mpfr_sub(difference, read, axis.turnedPoint, MPFR_RNDN);
    EXPECT_LT(fabs(mpfr_get_d(difference, MPFR_RNDN)), 0.1 * spacing) << text;
    mpfr_sub(difference, read, axis.plainPoint, MPFR_RNDN);
    EXPECT_GT(fabs(mpfr_get_d(difference, MPFR_RNDN)), 10 * spacing) << text;
  }

  // Back to the first picture (the close request stopped the step), then A:
  // the same view again at 4 samples a pixel, label 1 saying so.
  OpenDeepLocation(shell, turned);
  FinishRender(shell);
  fake.Log.clear();
  Run({{KeySamplesUp}, {NoEvent}});
  EXPECT_EQ(Texts(LabelStatus).back() == ReadyText ? Texts(LabelStatus).end()[-2]
                                                   : Texts(LabelStatus).back(),
            "Samples je Pixel = 4");
  EXPECT_EQ(shell.Deep.Job.Samples, 4);
  EXPECT_EQ(shell.Deep.Job.Location.Zoom, turned.Zoom);
  EXPECT_EQ(shell.Deep.Job.Location.View.RotateDegrees, 30.0);
  ChangeDeepSamples(shell, 1);
  ChangeDeepSamples(shell, -1);
  ASSERT_TRUE(DeepRenderRunning(shell));
  FinishRender(shell);
  EXPECT_EQ(shell.Deep.ShownSamples, 4);
  EXPECT_NE(fake.Picture, oneSample) << "the samples were not averaged";
  EXPECT_EQ(shell.Deep.ShownPixels, fake.Picture);
  // Shift+A down past 1 stays at 1.
  fake.Log.clear();
  Run({{KeySamplesDown}, {NoEvent}, {KeySamplesDown}, {NoEvent}});
  EXPECT_EQ(shell.Deep.Samples, 1);
  EXPECT_EQ(fake.Labels[LabelStatus], "Samples je Pixel = 1");

  // S: both saved locations read back to the same map.
  Run({{KeySave}, {NoEvent}});
  const std::string saved = fake.Labels[LabelStatus];
  ASSERT_EQ(saved.rfind("Saved ", 0), 0u) << saved;
  const std::string base = saved.substr(6, saved.size() - 6 - 4);
  for (const char* ending : {".toml", ".kfr"}) {
    DeepLocation back;
    ASSERT_EQ(ReadDeepLocationFile(base + ending, &back), "") << ending;
    EXPECT_EQ(back.View.RotateDegrees, 30.0) << ending;
    EXPECT_EQ(back.View.StretchAmount, 0.0) << ending;
    EXPECT_EQ(back.Real, turned.Real) << ending;
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(folder);
}

// The window's render job keeps the reference orbit and table: the renders
// of zoom steps in take them over, as does the first view again, but a
// step out past it makes its own.
TEST(DeepRenderJobKept, AZoomStepInReusesTheReferenceOfTheRenderBefore) {
  DeepLocation location;
  ASSERT_EQ(ReadDeepLocationFile(Location("window-2e13.toml"), &location), "");
  DeepRenderJob job;
  auto render = [&](const DeepLocation& view) {
    StartDeepRender(job, view, false);
    while (!job.Finished.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    JoinDeepRender(job);
    EXPECT_FALSE(job.Result.Cancelled);
    return job.Result.Reused;
  };
  EXPECT_FALSE(render(location));
  EXPECT_TRUE(render(DeepZoomedBy(location, 1)));
  EXPECT_TRUE(render(DeepZoomedBy(location, 2)));
  EXPECT_TRUE(render(location));
  EXPECT_FALSE(render(DeepZoomedBy(location, -1)));
}

TEST(ProgramOptions, DeepAndLocation) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;  // a prefix of it
    bool deep, location;
  } cases[] = {
      {{}, "", false, false},
      {{"--deep"}, "", true, false},
      {{"--location", Location("window-2e13.toml")}, "", false, true},
      {{"--location"}, "zentrolux: --location needs a file", false, false},
      {{"--location", "/nonexistent.toml"},
       "zentrolux: --location /nonexistent.toml: cannot read",
       false,
       false},
      {{"--location", Location("README.md")}, "zentrolux: --location ", false, false},
      // Other tools' files: read by content; what the window cannot draw is
      // refused before it opens.
      {{"--location", Location("1e14.kfr")}, "", false, true},
      {{"--location", Location("other-tools/f3-5e113.f3.toml")}, "", false, true},
      {{"--location", Location("other-tools/kf-perp-burning-ship-koch-e22.kfr")},
       "zentrolux: --location " + Location("other-tools/kf-perp-burning-ship-koch-e22.kfr") +
           ": FractalType 7",
       false,
       false},
      {{"--location", Location("other-tools/rff-opus-0.95e943.toml")}, "", false, true},
      // Whatever is none of the options is refused, not passed over.
      {{"--bogus", "--size", "5"},
       "zentrolux: unknown argument '--bogus' (see --help)",
       false,
       false},
      {{"--deep", "--locaton", "f.kfr"}, "zentrolux: unknown argument '--locaton'", false, false},
      {{"stray.kfr"}, "zentrolux: unknown argument 'stray.kfr'", false, false},
      {{"--deep", "-d"}, "zentrolux: unknown argument '-d'", false, false},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"zentrolux"};
    for (const std::string& a : c.arguments) argv.push_back(a.c_str());
    ProgramOptions options;
    const std::string error =
        ReadProgramOptions(static_cast<int>(argv.size()), argv.data(), &options);
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(error.empty(), c.error.empty()) << error;
    EXPECT_EQ(options.Deep, c.deep);
    EXPECT_EQ(options.HasLocation, c.location);
  }
}

class SaveTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zentrolux-save-" + std::to_string(now));
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    folder_ = folder.string();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  bool Exists(const std::string& name) { return std::filesystem::exists(folder_ + "/" + name); }
  std::string folder_;
  std::vector<PixelWord> picture_ = std::vector<PixelWord>(PixelCount, 0x00FF8000);
  DeepLocation location_{
      "-1.7598171308048478136108250105617982", "-0.0125933107997", "1.6e14", 3599, {}};
};

TEST_F(SaveTest, WritesPictureAndLocationSideBySide) {
  const std::string base = folder_ + "/zentrolux-20261217-041530";
  EXPECT_EQ(SaveView(base, picture_.data(), location_), "Saved " + base + ".png");
  EXPECT_EQ(SaveView(base, picture_.data(), location_), "Saved " + base + "-2.png");
  for (const char* name : {"zentrolux-20261217-041530.png", "zentrolux-20261217-041530.toml",
                           "zentrolux-20261217-041530.kfr", "zentrolux-20261217-041530-2.png",
                           "zentrolux-20261217-041530-2.toml", "zentrolux-20261217-041530-2.kfr"}) {
    EXPECT_TRUE(Exists(name)) << name;
  }
  // Both location files, for Fraktaler 3 and rust-fractal and for Kalles
  // Fraktaler, read back as the same location.
  for (const char* ending : {".toml", ".kfr"}) {
    DeepLocation read;
    ASSERT_EQ(ReadDeepLocationFile(base + ending, &read), "") << ending;
    EXPECT_EQ(read.Real, location_.Real) << ending;
    EXPECT_EQ(read.Imag, location_.Imag) << ending;
    EXPECT_EQ(read.Zoom, location_.Zoom) << ending;
    EXPECT_EQ(read.Iterations, location_.Iterations) << ending;
  }
  // A name taken by any of the three is passed over.
  std::ofstream(folder_ + "/taken.kfr") << "x";
  EXPECT_EQ(SaveView(folder_ + "/taken", picture_.data(), location_),
            "Saved " + folder_ + "/taken-2.png");
  std::ifstream png(base + ".png", std::ios::binary);
  std::string signature(8, '\0');
  png.read(&signature[0], 8);
  EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(SaveBaseName(0).rfind("zentrolux-19", 0), 0u) << SaveBaseName(0);
}

TEST_F(SaveTest, AFailedSaveSaysWhyAndLeavesNothing) {
  // The location cannot be written: a folder holds its temporary name.
  const std::string pid = "." + std::to_string(static_cast<long>(getpid())) + ".partial";
  const std::string base = folder_ + "/view";
  ASSERT_TRUE(std::filesystem::create_directory(base + ".toml" + pid));
  const std::string message = SaveView(base, picture_.data(), location_);
  EXPECT_EQ(message.rfind("Not saved: cannot write " + base + ".toml", 0), 0u) << message;
  // The last of the three cannot be written: the first two go again.
  const std::string last = folder_ + "/last";
  ASSERT_TRUE(std::filesystem::create_directory(last + ".kfr" + pid));
  const std::string lastMessage = SaveView(last, picture_.data(), location_);
  EXPECT_EQ(lastMessage.rfind("Not saved: cannot write " + last + ".kfr", 0), 0u) << lastMessage;
  // Nothing but the two folders is left.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"last.kfr" + pid, "view.toml" + pid}));
  // A folder that does not exist.
  const std::string gone = SaveView(folder_ + "/none/view", picture_.data(), location_);
  EXPECT_EQ(gone.rfind("Not saved: cannot write", 0), 0u) << gone;
}

}  // namespace
