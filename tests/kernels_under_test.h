// Every kernel test runs once for each kernel this machine can run.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/cpu_features.h"
#include "engine/kernel.h"
#include "engine/kernel_select.h"

inline std::vector<Kernel> KernelsOnThisMachine() { return UsableKernels(ReadCpuFeatures()); }

inline std::string KernelTestName(const testing::TestParamInfo<Kernel>& info) {
  return info.param.Name;
}
