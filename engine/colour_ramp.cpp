#include "engine/colour_ramp.h"

#include "engine/colour_ramp_word.h"

uint32_t ColourRamp(uint32_t count) { return ColourRampWord(count); }

#include <algorithm>

RampDecoder MakeRampDecoder() {
  uint32_t order[256];
  for (uint32_t u = 0; u < 256; ++u) order[u] = u;
  std::sort(order, order + 256,
            [](uint32_t a, uint32_t b) { return ColourRampWord(a) < ColourRampWord(b); });
  RampDecoder decoder{};
  for (int i = 0; i < 256; ++i) {
    decoder.Words[i] = ColourRampWord(order[i]);
    decoder.Counts[i] = static_cast<uint8_t>(order[i]);
  }
  return decoder;
}

int DecodeCount(const RampDecoder& decoder, uint32_t word) {
  const uint32_t* end = decoder.Words + 256;
  const uint32_t* found = std::lower_bound(decoder.Words, end, word);
  if (found == end || *found != word) return -1;
  return decoder.Counts[found - decoder.Words];
}
