// What the deep-mode window tests share: a fresh working folder for the
// program's saves, the program closed and its end awaited after each test,
// the labels' areas and texts as the screen shows them, and the location
// file the program saved.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "engine/picture.h"
#include "shell/label_layout.h"
#include "tests/e2e_support.h"
#include "tests/label_pixels.h"

class DeepWindowFixture : public testing::Test {
 protected:
  static constexpr double StartSeconds = 60.0;  // a deep render under load can be slow
  static constexpr double ReactSeconds = 10.0;
  static constexpr double ExitSeconds = 120.0;  // a loaded machine of 2 cores can take long
  static constexpr Rect PictureArea{0, 0, PictureSize, PictureSize};

  static void SetUpTestSuite() { font_ = OpenProgramLabelFont(); }
  static void TearDownTestSuite() { CloseProgramLabelFont(font_); }

  void SetUp() override {
    ASSERT_TRUE(x.Connected()) << "no X display: run under tests/with_xvfb.sh";
    ASSERT_NE(font_, nullptr) << "no font for Arial";
    char folder[] = "/tmp/zentrolux-deep-window-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    ASSERT_EQ(chdir(folder_.c_str()), 0);  // where the program saves
  }
  void TearDown() override {
    x.RequestClose();
    EXPECT_EQ(x.WaitForExit(ExitSeconds), 0) << x.StandardError();
    chdir("/");
    system(("rm -rf '" + folder_ + "'").c_str());
  }

  // Labels 1 and 3 are wider in deep mode.
  static Rect Area(LabelId id, bool deep = true) {
    const LabelPlace& p = LabelPlaces[id - 1];
    const bool wide = deep && (id == LabelStatus || id == LabelDepth);
    return Rect{p.X, p.Y, wide ? DeepLabelWidth : p.Width, p.Height};
  }
  static Pixels Label(LabelId id, const std::string& text, bool deep = true) {
    const Rect area = Area(id, deep);
    return LabelPixels(font_, text, area.Width, area.Height);
  }
  bool LabelReads(LabelId id, const std::string& text, double seconds) {
    const Pixels expected = Label(id, text);
    return WaitUntil(seconds, [&] { return x.Capture(Area(id)) == expected; });
  }
  // The one location file the program saved in its folder, or "".
  std::string SavedLocation() const {
    std::string found;
    int count = 0;
    if (DIR* dir = opendir(folder_.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".toml") == 0) {
          found = folder_ + "/" + name;
          ++count;
        }
      }
      closedir(dir);
    }
    return count == 1 ? found : "";
  }

  X11Session x;
  std::string folder_;
  static LabelFont* font_;
};

inline LabelFont* DeepWindowFixture::font_ = nullptr;
