// Picks the kernel: the first of a priority list that this machine can run,
// unless the caller or the ZENTROLUX_KERNEL environment variable forces one.
#pragma once

#include <string>

#include "engine/cpu_features.h"
#include "engine/kernel.h"

enum class KernelRequest { Auto, Avx, Scalar };

constexpr const char* KernelEnvironmentVariable = "ZENTROLUX_KERNEL";

// "auto", "avx" or "scalar"; false for anything else.
bool ParseKernelRequest(const char* text, KernelRequest* request);

struct KernelChoice {
  bool Ok;
  Kernel Chosen;
  std::string Error;  // set when !Ok
};

KernelChoice SelectKernel(KernelRequest request, const CpuFeatures& cpu);

// An explicit request wins; Auto defers to ZENTROLUX_KERNEL when it is set.
KernelChoice SelectKernelFromEnvironment(KernelRequest request, const CpuFeatures& cpu);
