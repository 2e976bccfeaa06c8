// What every location reader's fuzz target checks of a text it reads: the
// location written back, as a TOML and as a .kfr, reads to the very same
// location. A difference aborts, which libFuzzer reports as a crash.
#pragma once

#include <stdlib.h>

#include <string>

#include "formats/location_file.h"
#include "formats/location_text.h"

inline bool SameLocation(const DeepLocation& a, const DeepLocation& b) {
  return a.Real == b.Real && a.Imag == b.Imag && a.Zoom == b.Zoom && a.Iterations == b.Iterations &&
         a.Reference.Real == b.Reference.Real && a.Reference.Imag == b.Reference.Imag &&
         a.Reference.Bits == b.Reference.Bits && a.Reference.Iterations == b.Reference.Iterations &&
         a.Reference.Reach == b.Reference.Reach &&
         a.Reference.EndsAtReturn == b.Reference.EndsAtReturn;
}

inline void CheckWrittenBack(const std::string& error, const LocationFile& read) {
  if (!error.empty()) {
    if (error.find('\n') != std::string::npos) abort();  // one line, always
    return;
  }
  constexpr int Size = 64;
  for (const std::string& text :
       {LocationTomlText(read.Location, Size), LocationKfrText(read.Location)}) {
    LocationFile again;
    if (!ParseLocationText(text, &again).empty() || !SameLocation(again.Location, read.Location))
      abort();
  }
}
