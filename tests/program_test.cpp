// The program logic against the scripted window: start-up and teardown,
// the order of a loop pass, zoom limits, and the input the loop must not lose.
#include "shell/program.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/kernel_select.h"
#include "shell/fake/fake_platform.h"
#include "shell/interaction_loop.h"
#include "shell/label_layout.h"
#include "shell/shell_state.h"
#include "tests/environment.h"
#include "tests/scripted_shell.h"

namespace {

std::vector<std::string> Without(std::vector<std::string> log, const std::string& prefix) {
  log.erase(std::remove_if(log.begin(), log.end(),
                           [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }),
            log.end());
  return log;
}

class LoopTest : public testing::Test, protected ScriptedShell {
 protected:
  // Runs the loop over the script; the log from the loop on.
  void Run(std::vector<FakeStep> steps) {
    fake.Steps.assign(steps.begin(), steps.end());
    InteractionLoop(shell);
    ASSERT_LT(fake.ExtraPolls, FakeRunawayPolls) << "the loop did not end";
  }
  int Renders() const { return fake.Count("present"); }
  std::vector<std::string> Zooms() const { return fake.LabelTexts(LabelZoom); }
};

TEST_F(LoopTest, OnePassInOrder) {
  Run({{NoEvent}, {CloseRequest}, {NoEvent}, {NoEvent}});
  const std::vector<std::string> expected = {
      "poll 0",
      "sleep",
      "label 4 X-Position = -0.500000000000000",
      "label 5 Y-Position = 0.000000000000000",
      "poll 16",
  };
  // Fault mended: a close request taken by the second poll ends the loop too.
  EXPECT_EQ(fake.Log, expected);
}

TEST_F(LoopTest, PointerLabelsOnlyOnWholePixelChange) {
  fake.X = 0;  // last shown x starts at 0: label 4 keeps its text
  fake.Y = 300;
  Run({{NoEvent},
       {NoEvent},
       {NoEvent, 0, 300},
       {NoEvent},
       {NoEvent, 0, 301},
       {NoEvent},
       {CloseRequest},
       {NoEvent}});
  EXPECT_EQ(fake.Count("label 4 X-Position = -2.000000000000000"), 0);
  int yWrites = 0;
  for (const std::string& e : fake.Log) yWrites += e.rfind("label 5 ", 0) == 0;
  EXPECT_EQ(yWrites, 2);
  EXPECT_EQ(shell.View.PointerRow, 301.0);
}

TEST_F(LoopTest, PointerOutsideTheWindowReadsMinusOne) {
  fake.X = -1;
  fake.Y = -1;
  Run({{NoEvent}, {LeftDown}, {CloseRequest}, {NoEvent}});
  EXPECT_EQ(fake.Count("label 4 X-Position = -2.002929687500000"), 1);
  EXPECT_EQ(Renders(), 2);  // a held button still zooms, recentred on (-1, -1)
}

TEST_F(LoopTest, ResetThenZoomInThenZoomOutInOnePass) {
  shell.View.Zoom = 50.0;
  Run({{NoEvent},
       {LeftDown},
       {NoEvent},
       {RightDown},
       {NoEvent},
       {MiddleDown},
       {CloseRequest},
       {NoEvent}});
  // Pass 1: zoom in. Pass 2: in, out. Pass 3: reset, in, out. Pass 4 (close): in, out.
  const std::vector<std::string> zooms = Zooms();
  ASSERT_EQ(zooms.size(), 8u);
  EXPECT_EQ(zooms[0], "Zoom = 52.10");
  EXPECT_EQ(zooms[3], "Zoom = 1.00");  // the reset comes first in its pass
  EXPECT_EQ(zooms[4], "Zoom = 1.14");
  EXPECT_EQ(zooms[5], "Zoom = 1.00");
}

TEST_F(LoopTest, NoZoomInRenderAtTheLimit) {
  shell.View.Zoom = ZoomLimit;
  Run({{NoEvent}, {LeftDown}, {NoEvent}, {NoEvent}, {CloseRequest}, {NoEvent}});
  EXPECT_EQ(Renders(), 0);
  EXPECT_EQ(shell.View.Zoom, ZoomLimit);
}

TEST_F(LoopTest, RightButtonRendersAtOneOnEveryPass) {
  Run({{NoEvent}, {RightDown}, {NoEvent}, {NoEvent}, {CloseRequest}, {NoEvent}});
  EXPECT_EQ(Zooms(), (std::vector<std::string>{"Zoom = 1.00", "Zoom = 1.00", "Zoom = 1.00"}));
}

// Fault mended: buttons taken by the first poll of a pass were lost.
TEST_F(LoopTest, ButtonsTakenByEitherPollCount) {
  Run({{LeftDown},
       {NoEvent},
       {NoEvent},
       {NoEvent},
       {LeftUp},
       {NoEvent},
       {NoEvent},
       {NoEvent},
       {CloseRequest},
       {NoEvent}});
  EXPECT_EQ(Renders(), 2);  // passes 1 and 2; the release in pass 3 comes before its zoom step
}

TEST_F(LoopTest, PressAndReleaseInOnePassAreTakenInOrder) {
  Run({{LeftDown}, {LeftUp}, {RightUp}, {RightDown}, {CloseRequest}, {NoEvent}});
  // Pass 1: left pressed then released: no zoom in. Pass 2: right released
  // then pressed: held, zooms out. Pass 3 (close): still held.
  EXPECT_EQ(Renders(), 2);
  EXPECT_EQ(Zooms(), (std::vector<std::string>{"Zoom = 1.00", "Zoom = 1.00"}));
}

// A close request taken by the first poll ends the loop only after the
// pass: the held button still renders once.
TEST_F(LoopTest, CloseTakenByTheFirstPollFinishesThePass) {
  Run({{NoEvent}, {LeftDown}, {CloseRequest}, {NoEvent}});
  EXPECT_EQ(Renders(), 2);
  EXPECT_EQ(fake.Log.back(), "label 8 Iterationen mittel = 0.0 Mio/s");
}

// Fault mended: the gate spun without sleeping and froze the window.
TEST_F(LoopTest, GateWaitsForThePointerAndKeepsInputQueued) {
  fake.X = 1025;
  fake.Y = 100;
  fake.GateWaitsBeforeReturn = 3;
  fake.ReturnX = 1024;  // just right of the picture passes
  fake.ReturnY = 200;
  Run({{NoEvent}, {LeftDown}, {CloseRequest}, {NoEvent}});
  const std::vector<std::string> start(fake.Log.begin(), fake.Log.begin() + 5);
  EXPECT_EQ(start, (std::vector<std::string>{"poll 0", "sleep", "gate", "gate", "gate"}));
  EXPECT_EQ(fake.Log[5], "label 4 X-Position = 1.000000000000000");
  EXPECT_EQ(Renders(), 2);  // the press waited in the queue and still counts
}

TEST_F(LoopTest, GateHoldsAlsoBelowThePicture) {
  fake.X = 100;
  fake.Y = 1025;
  fake.GateWaitsBeforeReturn = 2;
  Run({{NoEvent}, {CloseRequest}, {NoEvent}});
  EXPECT_EQ(fake.Count("gate"), 2);
}

TEST_F(LoopTest, HeldButtonRecentresOnTheStoredPointer) {
  fake.X = 700;
  fake.Y = 300;
  fake.WarpMovesPointer = false;
  Run({{NoEvent}, {LeftDown}, {CloseRequest}, {NoEvent}});
  EXPECT_EQ(fake.Count("warp"), 2);
  ViewState expected = InitView();
  expected.PointerColumn = 700;
  expected.PointerRow = 300;
  ZoomIn(expected);
  Recentre(expected);
  ZoomIn(expected);
  Recentre(expected);
  EXPECT_EQ(shell.View.LeftEdge, expected.LeftEdge);
  EXPECT_EQ(shell.View.TopEdge, expected.TopEdge);
}

TEST(Program, StartsRendersLoopsAndTearsDown) {
  FakeBackend fake;
  fake.Steps = {{CloseRequest}, {NoEvent}};
  EXPECT_EQ(RunProgram(FakePlatform(fake)), ExitClosed);
  const std::vector<std::string> log = Without(fake.Log, "label 4");
  ASSERT_GE(log.size(), 16u);
  const std::vector<std::string> start(log.begin(), log.begin() + 10);
  EXPECT_EQ(start, (std::vector<std::string>{"open window", "create label 1", "create label 2",
                                             "create label 3", "create label 4", "create label 5",
                                             "create label 6", "create label 7", "create label 8",
                                             "open surface"}));
  const std::vector<std::string> render(log.begin() + 10, log.begin() + 16);
  EXPECT_EQ(render, (std::vector<std::string>{"label 1 Busy", "label 2 Zoom = 1.00", "warp", "lock",
                                              "unlock", "present"}));
  EXPECT_EQ(log[16], "label 1 Ready");
  EXPECT_EQ(log[17].rfind("label 7 Zeit = ", 0), 0u);
  EXPECT_EQ(log[18].rfind("label 6 Iterationen = 6955", 0), 0u);  // the real first view
  EXPECT_EQ(log[19].rfind("label 8 Iterationen mittel = ", 0), 0u);
  EXPECT_EQ(log.back(), "close");
  EXPECT_EQ(fake.Labels[LabelDepth], "Iterationstiefe = 255");
  EXPECT_EQ(fake.FontPixels, 12);
}

// Fault mended: a failed start-up ended with status 0 and, for the
// surface, without a word; a refused kernel showed no box.
TEST(Program, FailedStartUpShowsTheBoxAndExitsWithOne) {
  enum Cause { Window, Surface, Kernel };
  for (Cause cause : {Window, Surface, Kernel}) {
    FakeBackend fake;
    fake.FailWindow = cause == Window;
    fake.FailSurface = cause == Surface;
    if (cause == Kernel) SetEnvironment(KernelEnvironmentVariable, "bogus");
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunProgram(FakePlatform(fake)), ExitStartFailed);
    ClearEnvironment(KernelEnvironmentVariable);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Fehler! Hier stimmt was nicht!"), std::string::npos) << err;
    if (cause == Kernel) {
      EXPECT_NE(err.find("bogus"), std::string::npos) << err;
    }
    EXPECT_EQ(fake.Count("error box Fehler! Hier stimmt was nicht!"), 1) << cause;
    EXPECT_EQ(fake.Log.back(), "close");
    EXPECT_EQ(fake.Count("present"), 0);
  }
}

TEST(LabelFont, SizeRule) {
  const struct {
    double Dpi;
    int Points, Pixels;
  } cases[] = {{96, 9, 12},
               {120, 7, 12},
               {144, 6, 12},
               {192, 4, 11},
               {864, 1, 12},
               {865, 0, 0},
               {0, 0, 0},
               {0.3, 0, 0},
               {95.6, 9, 12},
               // Fault mended: the size rule took the density unrounded.
               {96.2, 9, 12},
               {108.2, 8, 12},
               {144.3, 6, 12}};
  for (const auto& c : cases) {
    EXPECT_EQ(LabelFontPoints(c.Dpi), c.Points) << c.Dpi;
    EXPECT_EQ(LabelFontPixels(c.Points, c.Dpi), c.Pixels) << c.Dpi;
  }
}

}  // namespace
