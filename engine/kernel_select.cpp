#include "engine/kernel_select.h"

#include <stdlib.h>
#include <string.h>

namespace {

struct Candidate {
  KernelRequest Request;
  Kernel Implementation;
  bool (*Usable)(const CpuFeatures&);
};

bool AvxUsable(const CpuFeatures& cpu) { return cpu.Avx; }
bool AlwaysUsable(const CpuFeatures&) { return true; }

// Fastest first; the scalar reference runs everywhere.
constexpr Candidate Candidates[] = {
    {KernelRequest::Avx, AvxKernel, AvxUsable},
    {KernelRequest::Scalar, ScalarKernel, AlwaysUsable},
};

}  // namespace

bool ParseKernelRequest(const char* text, KernelRequest* request) {
  if (strcmp(text, "auto") == 0) {
    *request = KernelRequest::Auto;
  } else if (strcmp(text, "avx") == 0) {
    *request = KernelRequest::Avx;
  } else if (strcmp(text, "scalar") == 0) {
    *request = KernelRequest::Scalar;
  } else {
    return false;
  }
  return true;
}

KernelChoice SelectKernel(KernelRequest request, const CpuFeatures& cpu) {
  for (const Candidate& candidate : Candidates) {
    if (request != KernelRequest::Auto && request != candidate.Request) continue;
    if (candidate.Usable(cpu)) return KernelChoice{true, candidate.Implementation, {}};
    if (request != KernelRequest::Auto) {
      return KernelChoice{false, ScalarKernel,
                          std::string("kernel '") + candidate.Implementation.Name +
                              "' needs a processor and operating system with AVX"};
    }
  }
  return KernelChoice{true, ScalarKernel, {}};
}

KernelChoice SelectKernelFromEnvironment(KernelRequest request, const CpuFeatures& cpu) {
  if (request == KernelRequest::Auto) {
    const char* forced = getenv(KernelEnvironmentVariable);
    if (forced != nullptr && *forced != '\0' && !ParseKernelRequest(forced, &request)) {
      return KernelChoice{false, ScalarKernel,
                          std::string(KernelEnvironmentVariable) + "='" + forced +
                              "' is not one of auto, avx, scalar"};
    }
  }
  return SelectKernel(request, cpu);
}
