// A deep view as a location file gives it: the centre and zoom as decimal
// texts of any length, and the iteration cap.
#pragma once

#include <stdint.h>

#include <string>

// The reference orbit and table a picture was rendered with, so that a saved
// view renders again to the very counts shown, whichever reference a fresh
// render would choose: the point (decimal, every bit at Bits), the orbit's
// precision and cap, and the largest |dc| the table was built for.
struct DeepReferencePin {
  std::string Real, Imag;
  long Bits = 0;  // 0: no pin
  uint32_t Iterations = 0;
  std::string Reach;
};

struct DeepLocation {
  std::string Real;  // centre, decimal texts as written
  std::string Imag;
  std::string Zoom;
  uint32_t Iterations = 0;  // the cap
  DeepReferencePin Reference;
};

// The reference's precision may be this much at most.
constexpr long MostReferenceBits = 1L << 20;

// The orbit and its table take up to about 370 bytes an iteration while the
// table is built: this cap keeps them within about 7.5 GB.
constexpr uint32_t MostDeepIterations = 20000000;
// Deeper views need a reference orbit of more than 66,000 bits a number.
constexpr const char* MostDeepZoomText = "1e20000";

// Reads a location from TOML text: real, imag (decimal strings or numbers),
// zoom (a decimal string or number) and iterations (an integer), and
// optionally, all together, the pinned reference: reference_real,
// reference_imag, reference_reach (decimal strings), reference_bits and
// reference_iterations (integers). Returns ""
// or one line that says what is wrong.
std::string ParseDeepLocation(const std::string& tomlText, DeepLocation* location);

// Reads and parses the location file at path: "" or one line that says
// what is wrong ("cannot read: ..." or what ParseDeepLocation says).
std::string LoadDeepLocation(const std::string& path, DeepLocation* location);

// Checks the numbers of a location: "" or one line.
std::string CheckDeepLocation(const DeepLocation& location);
