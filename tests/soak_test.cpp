// 2,000 renders of the real program under held buttons: resident memory must
// not grow, and (in the sanitizer build) LeakSanitizer must find nothing.
#include <gtest/gtest.h>
#include <stdio.h>

#include "tests/x11_session.h"

namespace {

constexpr int Renders = 2000;
constexpr int WarmUpRenders = 200;  // caches and driver buffers settle
constexpr int ZoomInRenders = 500;  // then the right button, which renders on every pass
constexpr long AllowedGrowthKiB = 4096;
constexpr double RenderSeconds = 10.0;

// Every render moves the pointer to client (511, 511) before it computes;
// moving it away after each move counts the renders one by one.
bool AwaitRender(X11Session& x) {
  x.MovePointer(600, 450);
  int px = 0, py = 0;
  return WaitUntil(RenderSeconds, [&] {
    x.Pointer(&px, &py);
    return px == 511 && py == 511;
  });
}

TEST(Soak, TwoThousandRendersWithoutGrowthOrLeaks) {
  X11Session x;
  ASSERT_TRUE(x.Connected()) << "no X display: run under tests/with_xvfb.sh";
  ASSERT_TRUE(x.Launch(ZENTROLUX_PROGRAM));
  ASSERT_TRUE(x.FindWindow("Zentrolux", 30.0)) << x.StandardError();
  x.MovePointer(600, 450);
  SleepSeconds(0.5);

  long before = 0;
  int rendered = 0;
  x.Button(1, true);
  for (; rendered < Renders; ++rendered) {
    if (rendered == ZoomInRenders) {
      x.Button(1, false);
      x.Button(3, true);
    }
    if (rendered == WarmUpRenders) before = x.ResidentKiB();
    if (!AwaitRender(x)) break;
  }
  x.Button(3, false);
  const long after = x.ResidentKiB();
  printf("renders: %d, resident before: %ld KiB (after %d renders), after: %ld KiB\n", rendered,
         before, WarmUpRenders, after);
  EXPECT_EQ(rendered, Renders) << "the program stopped rendering";
#ifndef ZENTROLUX_SANITIZED  // AddressSanitizer's quarantine holds freed memory on purpose
  EXPECT_LT(after - before, AllowedGrowthKiB);
#endif

  x.RequestClose();
  EXPECT_EQ(x.WaitForExit(30.0), 0) << x.StandardError();
  // Every direct leak must be one that tests/lsan.supp names. Indirect leaks
  // are reachable only from leaked blocks, so with no direct leak left they
  // hang off the suppressed ones; their stacks stop inside system libraries
  // built without frame pointers, so no suppression can name them.
  const std::string report = x.StandardError();
  EXPECT_EQ(report.find("Direct leak"), std::string::npos) << report;
  EXPECT_EQ(report.find("ERROR: AddressSanitizer"), std::string::npos) << report;
  const size_t used = report.find("Suppressions used:");
  if (used != std::string::npos) printf("%s", report.substr(used).c_str());
}

}  // namespace
