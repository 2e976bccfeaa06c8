#include "engine/kernel_select.h"

#include <gtest/gtest.h>

#include "tests/environment.h"

namespace {

CpuFeatures WithAvx(bool avx) {
  CpuFeatures cpu{};
  cpu.Avx = avx;
  return cpu;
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
