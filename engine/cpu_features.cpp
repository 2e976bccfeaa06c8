#include "engine/cpu_features.h"

#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

namespace {

constexpr unsigned OsxsaveBit = 1u << 27;        // CPUID.1:ECX
constexpr unsigned AvxBit = 1u << 28;            // CPUID.1:ECX
constexpr unsigned Avx2Bit = 1u << 5;            // CPUID.(7,0):EBX
constexpr unsigned Avx512FBit = 1u << 16;        // CPUID.(7,0):EBX
constexpr unsigned long long XmmYmmState = 0x6;  // XCR0 bits 1 (SSE) and 2 (AVX)
constexpr unsigned long long ZmmState = 0xE0;    // XCR0 bits 5 to 7: masks, ZMM halves, ZMM16-31

// XGETBV by opcode, so that this file needs no -mxsave.
unsigned long long ReadXcr0() {
  unsigned eax, edx;
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<unsigned long long>(edx) << 32) | eax;
}

}  // namespace

CpuFeatures ReadCpuFeatures() {
  CpuFeatures cpu{};
  unsigned eax, ebx, ecx, edx;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    // The CPU flag alone is not enough: an OS that does not save the upper
    // YMM halves on a context switch would corrupt them.
    const unsigned long long xcr0 = (ecx & OsxsaveBit) ? ReadXcr0() : 0;
    const bool osSaves = (xcr0 & XmmYmmState) == XmmYmmState;
    cpu.Avx = (ecx & AvxBit) && osSaves;
    if (cpu.Avx && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
      cpu.Avx2 = (ebx & Avx2Bit) != 0;
      cpu.Avx512 = (ebx & Avx512FBit) && (xcr0 & ZmmState) == ZmmState;
    }
  }
  unsigned brand[12] = {};
  if (__get_cpuid(0x80000000u, &eax, &ebx, &ecx, &edx) && eax >= 0x80000004u) {
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
      __get_cpuid(0x80000002u + leaf, &brand[leaf * 4], &brand[leaf * 4 + 1], &brand[leaf * 4 + 2],
                  &brand[leaf * 4 + 3]);
    }
    memcpy(cpu.Model, brand, sizeof brand);
    cpu.Model[48] = '\0';
  }
  // The brand string is padded with blanks on some processors.
  char* start = cpu.Model;
  while (*start == ' ') ++start;
  memmove(cpu.Model, start, strlen(start) + 1);
  for (size_t n = strlen(cpu.Model); n > 0 && cpu.Model[n - 1] == ' '; --n) cpu.Model[n - 1] = '\0';
  return cpu;
}

#else

CpuFeatures ReadCpuFeatures() { return CpuFeatures{}; }

#endif
