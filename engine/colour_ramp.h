#pragma once

#include <stdint.h>

// Pixel word (X8R8G8B8) for an iteration count; 255 and above are black.
uint32_t ColourRamp(uint32_t count);

// Reads counts back from a picture: every count has its own pixel word.
struct RampDecoder {
  uint32_t Words[256];  // sorted
  uint8_t Counts[256];
};

RampDecoder MakeRampDecoder();
// The count whose colour is word, or -1 for a word the ramp never yields.
int DecodeCount(const RampDecoder& decoder, uint32_t word);
