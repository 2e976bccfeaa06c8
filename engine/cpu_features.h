// What the processor and the operating system let the kernels use.
#pragma once

struct CpuFeatures {
  bool Avx;        // CPU flag set and the OS saves the YMM registers
  bool Avx2;       // the same for AVX2
  bool Avx512;     // AVX-512F, and the OS saves the ZMM and mask registers
  char Model[49];  // processor brand string, "" when the CPU has none
};

CpuFeatures ReadCpuFeatures();
