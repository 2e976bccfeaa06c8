// A deep view as a location file gives it: the centre and zoom as decimal
// texts of any length, and the iteration cap.
#pragma once

#include <stdint.h>

#include <string>

struct DeepLocation {
  std::string Real;  // centre, decimal texts as written
  std::string Imag;
  std::string Zoom;
  uint32_t Iterations = 0;  // the cap
};

// The orbit and its table take up to about 370 bytes an iteration while the
// table is built: this cap keeps them within about 7.5 GB.
constexpr uint32_t MostDeepIterations = 20000000;
// Deeper views need a reference orbit of more than 66,000 bits a number.
constexpr const char* MostDeepZoomText = "1e20000";

// Reads a location from TOML text: real, imag (decimal strings or numbers),
// zoom (a decimal string or number) and iterations (an integer). Returns ""
// or one line that says what is wrong.
std::string ParseDeepLocation(const std::string& tomlText, DeepLocation* location);

// Reads and parses the location file at path: "" or one line that says
// what is wrong ("cannot read: ..." or what ParseDeepLocation says).
std::string LoadDeepLocation(const std::string& path, DeepLocation* location);

// Checks the numbers of a location: "" or one line.
std::string CheckDeepLocation(const DeepLocation& location);
