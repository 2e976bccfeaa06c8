// The Windows program under Wine, Xvfb and a window manager: driven by
// XTEST pointer input, its picture read back from the screen, its labels
// read back through the Win32 interface by zentrolux-labels.exe.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <regex>
#include <sstream>

#include "engine/render.h"
#include "shell/label_layout.h"
#include "shell/win32/pixel_rows.h"
#include "tests/e2e_support.h"

// Last: Xlib's macros would clash with the declarations above.
#include <X11/Xlib.h>

namespace {

constexpr double StartSeconds = 60.0;  // Wine's first start in a fresh prefix is slow
constexpr double ReactSeconds = 10.0;
constexpr double ExitSeconds = 60.0;  // Wine under load ends slowly
constexpr Rect PictureArea{0, 0, PictureSize, PictureSize};
constexpr int OutsideColumn = 1450;  // past the window's right edge, on a 1600-wide screen

std::string WindowsBuild() { return ZENTROLUX_WINDOWS_BUILD; }

// The first view as the screen shows it: 24-bit words, or on a 16-bit
// screen the R5G6B5 values that a 16-bit display mode holds.
Pixels FirstViewOnScreen(int depth) {
  Pixels pixels = FirstViewPixels();
  if (depth == 16) {
    std::vector<uint16_t> rows(PixelCount);
    CopyPictureRows(pixels.Words.data(), SurfaceFormat::R5G6B5,
                    reinterpret_cast<uint8_t*>(rows.data()), PictureSize * 2);
    pixels.Words.assign(rows.begin(), rows.end());
  }
  return pixels;
}

struct Child {
  std::string Class;
  int X = 0, Y = 0, Width = 0, Height = 0;
  std::string Text;
};

struct WindowContents {
  int ClientWidth = 0, ClientHeight = 0;
  std::map<int, Child> Children;  // by control identifier
};

// What zentrolux-labels.exe reads of the running window titled title.
WindowContents ReadWindow(const std::string& title = WindowTitle) {
  const std::string command =
      "wine '" + WindowsBuild() + "/tests/zentrolux-labels.exe' '" + title + "'";
  WindowContents contents;
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return contents;
  char line[2048];
  while (fgets(line, sizeof line, out) != nullptr) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::istringstream words(text);
    std::string first;
    words >> first;
    if (first == "client") {
      words >> contents.ClientWidth >> contents.ClientHeight;
      continue;
    }
    Child child;
    words >> child.Class >> child.X >> child.Y >> child.Width >> child.Height;
    std::getline(words, child.Text);
    if (!child.Text.empty() && child.Text[0] == ' ') child.Text.erase(0, 1);
    contents.Children[atoi(first.c_str())] = child;
  }
  pclose(out);
  return contents;
}

std::string LabelText(LabelId id) { return ReadWindow().Children[id].Text; }

class WineWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.Connected()) << "no X display: run under tests/with_xvfb.sh";
    depth_ = x.Depth();
    ASSERT_TRUE(x.LaunchCommand({"wine", WindowsBuild() + "/zentrolux.exe"}, false, {}));
    ASSERT_TRUE(x.FindWindow(WindowTitle, StartSeconds)) << x.StandardError();
    const Pixels first = FirstViewOnScreen(depth_);
    ASSERT_TRUE(WaitUntil(StartSeconds, [&] { return x.Capture(PictureArea) == first; }))
        << "the first picture did not appear";
  }
  void TearDown() override {
    x.RequestClose();
    int status = x.WaitForExit(ExitSeconds);
    if (status == -1) {
      // Rare, and seen once: tell a lost close request from a hang at the
      // end, for whoever looks into it.
      const bool windowStays = x.FindWindow(WindowTitle, 0.0);
      x.RequestClose();
      status = x.WaitForExit(ExitSeconds);
      ADD_FAILURE() << "no end within " << ExitSeconds << " s of the close request; the window "
                    << (windowStays ? "was still there" : "was gone") << ", and a second request "
                    << (status == -1 ? "did not end it either" : "ended it");
    }
    EXPECT_EQ(status, 0) << "no clean end: " << x.StandardError();
  }
  void Shot(const std::string& name) {
    Pixels screen = x.Capture(Rect{0, 0, WindowClientWidth, WindowClientHeight});
    if (depth_ == 16) {  // R5G6B5 back to eight bits a channel, to look at
      for (uint32_t& w : screen.Words) {
        w = ((w >> 11) & 0x1F) << 19 | ((w >> 5) & 0x3F) << 10 | (w & 0x1F) << 3;
      }
    }
    WriteShot(name, screen);
  }
  bool ZoomChanges(const std::string& from, double seconds) {
    return WaitUntil(seconds, [&] { return LabelText(LabelZoom) != from; });
  }
  // Moves the pointer to a new column and waits until the loop has taken
  // it: label 4 changes in the pass that reads the new position.
  bool LoopTakesPointerAt(int clientX, int clientY) {
    const std::string before = LabelText(LabelPositionX);
    x.MovePointer(clientX, clientY);
    return WaitUntil(ReactSeconds, [&] { return LabelText(LabelPositionX) != before; });
  }
  // After a release: no render follows. Every render first warps the
  // pointer to the warp point, and a held button renders in every pass
  // of the loop. So the pointer is moved away, and the loop is seen to take
  // its new place twice; the second pass came after the labels were read,
  // and had the button still counted as held, it would have warped the
  // pointer and changed labels 2 and 7.
  void ExpectRendersStopped() {
    ASSERT_TRUE(LoopTakesPointerAt(600, 450)) << "the loop did not take the pointer's place";
    const std::string zoom = LabelText(LabelZoom);
    const std::string time = LabelText(LabelTime);
    ASSERT_TRUE(LoopTakesPointerAt(620, 450))
        << "label 4 did not follow the pointer: a render pulled it back";
    int pointerX = 0, pointerY = 0;
    x.Pointer(&pointerX, &pointerY);
    EXPECT_TRUE(pointerX == 620 && pointerY == 450)
        << "a render warped the pointer to " << pointerX << ", " << pointerY;
    EXPECT_EQ(LabelText(LabelZoom), zoom) << "the zoom went on after the release";
    EXPECT_EQ(LabelText(LabelTime), time) << "a render ran after the release";
  }

  X11Session x;
  int depth_ = 24;
};

TEST_F(WineWindowTest, WindowFirstViewAndLabels) {
  const Rect client = x.Client();
  EXPECT_EQ(client.Width, WindowClientWidth);
  EXPECT_EQ(client.Height, WindowClientHeight);
  x.MovePointer(512, 512);
  ASSERT_TRUE(WaitUntil(ReactSeconds, [&] {
    return LabelText(LabelPositionX) == "X-Position = -0.500000000000000";
  }));
  Shot(depth_ == 16 ? "wine-first-view-16bit" : "wine-first-view");
  const WindowContents window = ReadWindow();
  EXPECT_EQ(window.ClientWidth, WindowClientWidth);
  EXPECT_EQ(window.ClientHeight, WindowClientHeight);
  for (const LabelPlace& place : LabelPlaces) {
    ASSERT_EQ(window.Children.count(place.Id), 1u) << "no label " << place.Id;
    const Child& label = window.Children.at(place.Id);
    EXPECT_EQ(label.Class, "Static");
    EXPECT_EQ(label.X, place.X) << place.Id;
    EXPECT_EQ(label.Y, place.Y) << place.Id;
    EXPECT_EQ(label.Width, place.Width) << place.Id;
    EXPECT_EQ(label.Height, place.Height) << place.Id;
  }
  const auto text = [&](LabelId id) { return window.Children.at(id).Text; };
  EXPECT_EQ(text(LabelStatus), "Ready");
  EXPECT_EQ(text(LabelZoom), "Zoom = 1.00");
  EXPECT_EQ(text(LabelDepth), "Iterationstiefe = 255");
  EXPECT_EQ(text(LabelPositionY), "Y-Position = 0.000000000000000");
  EXPECT_EQ(text(LabelIterations).rfind("Iterationen = 69559497 (", 0), 0u)
      << text(LabelIterations);
  // Any time: how long the render took depends on the machine and its load.
  EXPECT_TRUE(std::regex_match(text(LabelTime), std::regex("Zeit = [0-9]+\\.[0-9]+ s")))
      << text(LabelTime);
  EXPECT_EQ(text(LabelMeanRate).rfind("Iterationen mittel = ", 0), 0u);
}

TEST_F(WineWindowTest, HeldLeftButtonZoomsAndTheMiddleButtonRestores) {
  ASSERT_TRUE(LoopTakesPointerAt(300, 400));
  x.Button(1, true);
  ASSERT_TRUE(ZoomChanges("Zoom = 1.00", ReactSeconds)) << "holding the left button did not zoom";
  const std::string zooming = LabelText(LabelZoom);
  EXPECT_TRUE(ZoomChanges(zooming, ReactSeconds)) << "the zoom stopped while the button was held";
  x.Button(1, false);
  ExpectRendersStopped();
  Shot("wine-zoomed-in");

  x.Button(2, true);
  x.Button(2, false);
  const Pixels first = FirstViewOnScreen(depth_);
  EXPECT_TRUE(WaitUntil(ReactSeconds, [&] { return x.Capture(PictureArea) == first; }))
      << "the middle button did not restore the first view";
  EXPECT_EQ(LabelText(LabelZoom), "Zoom = 1.00");
}

// Button releases that the X server hands to the root window: releases made
// over no window, that no grab took to the program that had the press.
class RootReleases {
 public:
  RootReleases() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    XSelectInput(display_, DefaultRootWindow(display_), ButtonReleaseMask);
    XSync(display_, False);
  }
  ~RootReleases() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool Connected() const { return display_ != nullptr; }
  // Whether one came since the last call.
  bool Taken() {
    XSync(display_, False);
    bool taken = false;
    XEvent event;
    while (XCheckTypedEvent(display_, ButtonRelease, &event)) taken = true;
    return taken;
  }

 private:
  Display* display_;
};

// The window holds the pointer while a button is held: the release comes
// to it wherever the pointer is, and the zoom ends there.
TEST_F(WineWindowTest, AButtonReleasedOutsideTheWindowEndsTheZoom) {
  // Under Wine every pointer warp ends the X server's own hold on the
  // pointer, after which a release outside reaches no Windows program at
  // all. So the press, the move and the release are made while a render
  // runs (the middle button's, once its warp is seen), when the program
  // takes no input; the X server then hands the release to the program,
  // which takes all three after the render. Should that render end before
  // the release, the program's next render warps in between, the release
  // goes to the root window, and the steps are made again.
  constexpr int Attempts = 5;
  RootReleases root;
  ASSERT_TRUE(root.Connected());
  int attempt = 0;
  for (; attempt < Attempts; ++attempt) {
    x.MovePointer(600, 450);
    x.Button(2, true);
    x.Button(2, false);
    ASSERT_TRUE(WaitUntil(ReactSeconds, [&] { return x.PointerAtWarpPoint(); }))
        << "the middle button did not render";
    root.Taken();
    x.MovePointer(300, 400);  // inside the picture
    x.Button(1, true);
    x.MovePointer(OutsideColumn, 500);  // right of the window, on the bare screen
    x.Button(1, false);
    if (!root.Taken()) break;
    x.MovePointer(600, 450);  // a release the program takes, to start again
    x.Button(1, true);
    x.Button(1, false);
  }
  ASSERT_LT(attempt, Attempts) << "every render ended before the release";
  ExpectRendersStopped();
}

// Without a console to print to, --help shows its text in a message box.
TEST(WineProgram, HelpWithoutAConsoleShowsAMessageBox) {
  X11Session x;
  ASSERT_TRUE(x.Connected());
  // start runs the program with neither a console nor standard handles; it
  // takes a Windows path (one starting with / would read as its option).
  std::string program = "Z:" + WindowsBuild() + "/zentrolux.exe";
  for (char& c : program) c = c == '/' ? '\\' : c;
  ASSERT_TRUE(x.LaunchCommand({"wine", "start", "/wait", program, "--help"}, false, {}));
  ASSERT_TRUE(x.FindWindow(WindowTitle, StartSeconds)) << x.StandardError();
  bool saysSo = false, isTheProgram = false;
  std::string texts;
  for (const auto& child : ReadWindow().Children) {
    saysSo = saysSo || child.second.Text.rfind("Usage: zentrolux", 0) == 0;
    isTheProgram = isTheProgram || child.second.Text == DepthText;
    texts += " \"" + child.second.Text + "\"";
  }
  EXPECT_TRUE(saysSo) << "the box does not show the help text:" << texts;
  const Rect box = x.Client();
  const Pixels shot = x.Capture(Rect{0, 0, box.Width, box.Height});
  WriteShot("wine-help-box", shot);
  EXPECT_FALSE(isTheProgram) << "the program started instead";
  x.TypeKey("Return");
  EXPECT_EQ(x.WaitForExit(ReactSeconds), 0) << x.StandardError();
}

// --location opens a deep view: the picture is the Linux benchmark's, pixel
// for pixel, as the deep engine's counts are the same on both platforms.
TEST(WineProgram, OpensADeepLocationAsTheBenchmarkRendersIt) {
  X11Session x;
  ASSERT_TRUE(x.Connected());
  const std::string location = std::string(ZENTROLUX_LOCATIONS) + "/window-2e13.toml";
  const Pixels expected = DeepBenchPixels(ZENTROLUX_BENCH, location);
  ASSERT_EQ(expected.Words.size(), static_cast<size_t>(PixelCount));
  ASSERT_TRUE(x.LaunchCommand({"wine", WindowsBuild() + "/zentrolux.exe", "--location", location},
                              false, {}));
  ASSERT_TRUE(x.FindWindow(WindowTitle, StartSeconds)) << x.StandardError();
  EXPECT_TRUE(WaitUntil(StartSeconds, [&] { return x.Capture(PictureArea) == expected; }))
      << Difference(expected, x.Capture(PictureArea));
  EXPECT_TRUE(WaitUntil(ReactSeconds, [&] { return LabelText(LabelStatus) == ReadyText; }));
  EXPECT_EQ(LabelText(LabelZoom), "Zoom = 2.00e13");
  EXPECT_EQ(LabelText(LabelDepth), "Iterationstiefe = 1500");
  // Deep mode's wider labels.
  EXPECT_EQ(ReadWindow().Children[LabelStatus].Width, DeepLabelWidth);
  WriteShot("wine-deep-location", x.Capture(Rect{0, 0, WindowClientWidth, WindowClientHeight}));
  // Keys and the wheel through the Win32 messages: + doubles the cap, a
  // notch away from the user doubles the zoom.
  x.MovePointer(600, 400);
  x.TypeKey("plus");
  EXPECT_TRUE(WaitUntil(ReactSeconds, [&] {
    return LabelText(LabelDepth) == "Iterationstiefe = 3000";
  })) << LabelText(LabelDepth);
  x.Button(4, true);
  x.Button(4, false);
  EXPECT_TRUE(WaitUntil(ReactSeconds, [&] { return LabelText(LabelZoom) == "Zoom = 4.00e13"; }))
      << LabelText(LabelZoom);
  x.RequestClose();
  EXPECT_EQ(x.WaitForExit(ExitSeconds), 0) << "no clean end: " << x.StandardError();
}

// Without Direct3D 9 the program says so in a box, and ends with status 1
// once the user closes it.
TEST(WineProgram, WithoutDirect3DTheErrorBoxShowsAndTheStatusIsOne) {
  X11Session x;
  ASSERT_TRUE(x.Connected());
  ASSERT_TRUE(x.LaunchCommand({"wine", WindowsBuild() + "/zentrolux.exe"}, false,
                              {"WINEDLLOVERRIDES=d3d9=d"}));
  ASSERT_TRUE(x.FindWindow("Fehler!", StartSeconds)) << x.StandardError();
  SleepSeconds(0.5);
  const Rect box = x.Client();
  const Pixels shot = x.Capture(Rect{0, 0, box.Width, box.Height});
  WriteShot("wine-error-box", shot);
  EXPECT_EQ(x.WaitForExit(0.5), -1) << "ended before the box was closed";
  bool saysSo = false;
  for (const auto& child : ReadWindow("Fehler!").Children) {
    saysSo = saysSo || child.second.Text == "Hier stimmt was nicht!";
  }
  EXPECT_TRUE(saysSo) << "the box does not say \"Hier stimmt was nicht!\"";
  x.TypeKey("Return");  // the OK button has the focus
  EXPECT_EQ(x.WaitForExit(ReactSeconds), 1) << x.StandardError();
}

}  // namespace
