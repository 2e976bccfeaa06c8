// A deep view as a location file gives it: the centre and zoom as decimal
// texts of any length, and the iteration cap. Reading and writing the files
// is formats/' work; here are the numbers' checks and the memory a render
// of them takes.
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
  // The orbit ends at a return of the view's period (ReferenceOrbit): it
  // serves any cap.
  bool EndsAtReturn = false;
};

// How the pixel grid is laid on the plane about the centre: pixel offsets
// (right, up), in pixel spacings, are stretched by 2^StretchAmount along the
// direction StretchDegrees (and by its inverse across it), then turned by
// RotateDegrees counter-clockwise: dc = spacing Rot(RotateDegrees)
// Rot(StretchDegrees) diag(2^s, 2^-s) Rot(-StretchDegrees) (right, up). All
// zero: the plain square grid.
struct DeepViewTransform {
  double RotateDegrees = 0.0;
  double StretchAmount = 0.0;  // log2 of the stretch factor
  double StretchDegrees = 0.0;
};

struct DeepLocation {
  std::string Real;  // centre, decimal texts as written
  std::string Imag;
  std::string Zoom;
  uint32_t Iterations = 0;  // the cap
  DeepReferencePin Reference;
  // How the view was coloured, where a saved view says: the colouring's
  // name ("" for the default) and its density (0 for the default).
  std::string Colouring = "";
  double Density = 0.0;
  // The samples a pixel its colours took (DeepRenderOptions::Samples),
  // where a saved picture says; 0 where it says none, which is one.
  int Samples = 0;
  DeepViewTransform View = {};  // the plain grid unless the file turns or stretches it
};

// The most a 32-bit count holds; the machine's memory bounds the orbit well
// before it (see DeepMemoryNeed).
constexpr uint32_t MostDeepIterations = 4294967295u;
// The window's zoom steps from zoom 1 go no deeper than this (66,000 steps
// of 2); a location file may lie deeper, and its view step on, as deep as
// MPFR's exponents reach (2^(2^30 - 1), about 1e323228496) and memory
// allows.
constexpr const char* MostDeepZoomText = "1e20000";

// The orbit and its table take up to about this many bytes an iteration
// while the table is built.
constexpr uint64_t DeepBytesPerIteration = 490;
// The second-order runs beside them take at most this many bytes an
// iteration, and this many in all (as many dense levels as fit), and the
// third-order runs the rest of each.
constexpr uint64_t DeepSecondOrderBytesPerIteration = 856;
constexpr uint64_t DeepSecondOrderRunsBytes = uint64_t{512} << 20;
constexpr uint64_t DeepThirdOrderBytesPerIteration = 168;
constexpr uint64_t DeepThirdOrderRunsBytes = uint64_t{192} << 20;
constexpr uint64_t DeepQuadraticBytesPerIteration =
    DeepSecondOrderBytesPerIteration + DeepThirdOrderBytesPerIteration;
constexpr uint64_t DeepQuadraticRunsBytes = DeepSecondOrderRunsBytes + DeepThirdOrderRunsBytes;

// Bytes a render of size x size pixels at this cap, with the reference
// orbit at bits of precision, takes at most: the orbit and its tables, the
// MPFR numbers the orbit is computed with, and the pictures. Saturates at
// UINT64_MAX.
uint64_t DeepMemoryNeed(uint64_t iterations, long bits, int size, int samples = 1);

// The orbit's first stretch: a render is refused before it starts only
// where the pictures, the numbers and this much orbit and table (or the
// cap's, if fewer) pass the memory there is; the rest is checked as the
// orbit grows (DeepRenderOptions::MemoryBudget).
constexpr uint32_t DeepFirstOrbitStretch = 65536;

// The longest orbit whose render fits budget bytes (DeepMemoryNeed): 0
// where not even the pictures and numbers fit.
uint64_t DeepIterationsInBudget(uint64_t budget, long bits, int size, int samples = 1);

// Checks the numbers of a location: "" or one line.
std::string CheckDeepLocation(const DeepLocation& location);

// text as a message quotes it: in single quotes, on one line, the first
// 40 characters and the count of those left out, anything but printable
// ASCII as '?'.
std::string QuotedForMessage(const std::string& text);

// Whether text is a decimal number as location files write them: a sign,
// digits with at most one point, and an exponent (e or E) of digits.
bool IsDecimalText(const std::string& text);

// The keys a location file names the centre, zoom and cap by, so that
// CheckDeepLocation's messages name them as the file does (a .kfr's "Re").
struct DeepLocationKeys {
  const char* Real = "real";
  const char* Imag = "imag";
  const char* Zoom = "zoom";
  const char* Iterations = "iterations";
};
std::string CheckDeepLocation(const DeepLocation& location, const DeepLocationKeys& keys);
