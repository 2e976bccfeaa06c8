// The colour ramp formula, with internal linkage on purpose: the AVX kernel
// includes it too, and a shared inline definition compiled with -mavx could
// otherwise be the copy the linker keeps for the rest of the program.
#pragma once

#include <stdint.h>

namespace {

// Count 0..255 -> X8R8G8B8 word. The byte carries between the sums and the
// dropped top byte of v are part of the palette. Constant-evaluable, so that
// a kernel can hold the colours of all counts as a table.
constexpr uint32_t ColourRampWord(uint32_t u) {
  uint32_t v = 0;  // red in byte 0, green in byte 1, blue in byte 2
  if (u >= 255) {
    v = 0;
  } else if (u >= 204) {
    v = 5u * u + 0x1FFFE660u;
  } else if (u >= 153) {
    v = 3u * u + 0x10000650u;
  } else if (u >= 102) {
    v = (5u * u - 102u) * 65536u + 0x000FFFF0u;
  } else if (u >= 51) {
    v = 0x00FEFF01u - (5u * u - 255u) * 256u;
  } else {
    v = 5u * u * 256u + 0xFFu;
  }
  const uint32_t w = v << 8;
  return (w >> 24) | ((w >> 8) & 0x0000FF00u) | ((w << 8) & 0x00FF0000u) | (w << 24);
}

}  // namespace
