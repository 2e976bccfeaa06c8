#include "engine/kernel_select.h"

#include <gtest/gtest.h>

#include "tests/environment.h"

namespace {

CpuFeatures WithAvx(bool avx) {
  CpuFeatures cpu{};
  cpu.Avx = avx;
  return cpu;
}

CpuFeatures With(bool avx, bool avx2, bool avx512) {
  CpuFeatures cpu{};
  cpu.Avx = avx;
  cpu.Avx2 = avx2;
  cpu.Avx512 = avx512;
  return cpu;
}

// Auto stays with the kernel whose rate is the benchmark figure; fastest
// takes the fastest this machine runs; a named one is refused where it
// cannot run.
TEST(KernelSelect, AutoFastestAndNamedKernelsOnEveryKindOfMachine) {
  const struct {
    CpuFeatures Cpu;
    KernelRequest Request;
    const char* Chosen;  // null: refused
  } cases[] = {
      {With(true, true, true), KernelRequest::Auto, "avx"},
      {With(true, true, true), KernelRequest::Fastest, "avx512"},
      {With(true, true, false), KernelRequest::Fastest, "wide"},
      {With(true, false, false), KernelRequest::Fastest, "avx"},
      {With(false, false, false), KernelRequest::Fastest, "scalar"},
      {With(true, true, true), KernelRequest::Wide, "wide"},
      {With(true, true, false), KernelRequest::Avx512, nullptr},
      {With(true, false, false), KernelRequest::Wide, nullptr},
  };
  for (const auto& c : cases) {
    const KernelChoice choice = SelectKernel(c.Request, c.Cpu);
    EXPECT_EQ(choice.Ok, c.Chosen != nullptr) << static_cast<int>(c.Request);
    if (c.Chosen != nullptr) {
      EXPECT_STREQ(choice.Chosen.Name, c.Chosen);
    }
  }
  EXPECT_EQ(UsableKernels(With(true, true, false)).size(), 3u);
  KernelRequest request;
  for (const char* name : {"auto", "fastest", "avx512", "wide", "avx", "scalar"}) {
    EXPECT_TRUE(ParseKernelRequest(name, &request)) << name;
  }
  EXPECT_FALSE(ParseKernelRequest("avx2", &request));
}

TEST(KernelSelect, AutoTakesTheFirstUsableOfThePriorityList) {
  EXPECT_STREQ(SelectKernel(KernelRequest::Auto, WithAvx(true)).Chosen.Name, "avx");
  EXPECT_STREQ(SelectKernel(KernelRequest::Auto, WithAvx(false)).Chosen.Name, "scalar");
}

TEST(KernelSelect, ForcedKernels) {
  EXPECT_STREQ(SelectKernel(KernelRequest::Scalar, WithAvx(true)).Chosen.Name, "scalar");
  EXPECT_STREQ(SelectKernel(KernelRequest::Avx, WithAvx(true)).Chosen.Name, "avx");
  const KernelChoice refused = SelectKernel(KernelRequest::Avx, WithAvx(false));
  EXPECT_FALSE(refused.Ok);
  EXPECT_NE(refused.Error.find("AVX"), std::string::npos);
}

TEST(KernelSelect, EnvironmentVariableForcesAKernelUnlessTheCallerDid) {
  SetEnvironment(KernelEnvironmentVariable, "scalar");
  EXPECT_STREQ(SelectKernelFromEnvironment(KernelRequest::Auto, WithAvx(true)).Chosen.Name,
               "scalar");
  EXPECT_STREQ(SelectKernelFromEnvironment(KernelRequest::Avx, WithAvx(true)).Chosen.Name, "avx");
  SetEnvironment(KernelEnvironmentVariable, "avx");
  EXPECT_FALSE(SelectKernelFromEnvironment(KernelRequest::Auto, WithAvx(false)).Ok);
  SetEnvironment(KernelEnvironmentVariable, "sse9");
  const KernelChoice bad = SelectKernelFromEnvironment(KernelRequest::Auto, WithAvx(true));
  EXPECT_FALSE(bad.Ok);
  EXPECT_NE(bad.Error.find("sse9"), std::string::npos);
  ClearEnvironment(KernelEnvironmentVariable);
  EXPECT_STREQ(SelectKernelFromEnvironment(KernelRequest::Auto, WithAvx(true)).Chosen.Name, "avx");
}

TEST(KernelSelect, ParsesOnlyTheThreeNames) {
  KernelRequest request;
  EXPECT_TRUE(ParseKernelRequest("auto", &request));
  EXPECT_EQ(request, KernelRequest::Auto);
  EXPECT_TRUE(ParseKernelRequest("scalar", &request));
  EXPECT_EQ(request, KernelRequest::Scalar);
  EXPECT_FALSE(ParseKernelRequest("AVX", &request));
  EXPECT_FALSE(ParseKernelRequest("", &request));
}

// On this machine the detected features decide what auto runs.
TEST(KernelSelect, DetectionAgreesWithTheCompilerBuiltin) {
  EXPECT_EQ(ReadCpuFeatures().Avx, static_cast<bool>(__builtin_cpu_supports("avx")));
}

}  // namespace
