// Every kernel test runs once for each kernel this machine can run.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/cpu_features.h"
#include "engine/kernel.h"

inline std::vector<Kernel> KernelsOnThisMachine() {
  std::vector<Kernel> kernels{ScalarKernel};
  if (ReadCpuFeatures().Avx) kernels.push_back(AvxKernel);
  return kernels;
}

inline std::string KernelTestName(const testing::TestParamInfo<Kernel>& info) {
  return info.param.Name;
}
