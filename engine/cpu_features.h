// What the processor and the operating system let the kernels use.
#pragma once

struct CpuFeatures {
  bool Avx;        // CPU flag set and the OS saves the YMM registers
  char Model[49];  // processor brand string, "" when the CPU has none
};

CpuFeatures ReadCpuFeatures();
