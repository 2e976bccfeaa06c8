#include "engine/deep/location/deep_location.h"

#include <ctype.h>

#include <algorithm>

#include "engine/deep/numbers/mpfr_number.h"

namespace {

// Precision enough to tell whether a zoom text lies within the limits.
constexpr mpfr_prec_t CheckBits = 64;
// The MPFR numbers the reference orbit's computation holds at its precision
// at once, with room for MPFR's own temporaries.
constexpr uint64_t OrbitNumbersAtOnce = 32;
// Counts, colours and the window's copies of a picture, a pixel.
constexpr uint64_t BytesPerPixel = 16;

uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

uint64_t SaturatingMultiply(uint64_t a, uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

// Nearest: a text past MPFR's exponents reads as infinity (toward zero it
// would read as the largest number).
bool IsNumber(const std::string& text, mpfr_ptr value) {
  if (!IsDecimalText(text)) return false;
  return mpfr_set_str(value, text.c_str(), 10, MPFR_RNDN) == 0 && mpfr_number_p(value);
}

}  // namespace

std::string QuotedForMessage(const std::string& text) {
  constexpr size_t MostShown = 40;
  std::string quoted = "'";
  for (size_t i = 0; i < text.size() && i < MostShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    quoted += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  }
  quoted += "'";
  if (text.size() > MostShown)
    quoted += " (and " + std::to_string(text.size() - MostShown) + " characters more)";
  return quoted;
}

bool IsDecimalText(const std::string& text) {
  size_t at = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  size_t digits = 0;
  while (at < text.size() && isdigit(static_cast<unsigned char>(text[at]))) ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && isdigit(static_cast<unsigned char>(text[at]))) ++at, ++digits;
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    size_t exponentDigits = 0;
    while (at < text.size() && isdigit(static_cast<unsigned char>(text[at])))
      ++at, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  return at == text.size();
}

uint64_t DeepMemoryNeed(uint64_t iterations, long bits, int size, int samples) {
  const uint64_t quadratic = std::min(
      SaturatingMultiply(iterations, DeepQuadraticBytesPerIteration), DeepQuadraticRunsBytes);
  const uint64_t orbit =
      SaturatingAdd(SaturatingMultiply(iterations, DeepBytesPerIteration), quadratic);
  const uint64_t numbers =
      SaturatingMultiply(OrbitNumbersAtOnce, static_cast<uint64_t>(bits < 0 ? 0 : bits) / 8 + 16);
  const uint64_t pixels =
      SaturatingMultiply(static_cast<uint64_t>(size) * static_cast<uint64_t>(size),
                         BytesPerPixel * static_cast<uint64_t>(samples < 1 ? 1 : samples));
  return SaturatingAdd(SaturatingAdd(orbit, numbers), pixels);
}

uint64_t DeepIterationsInBudget(uint64_t budget, long bits, int size, int samples) {
  const uint64_t fixed = DeepMemoryNeed(0, bits, size, samples);
  if (budget < fixed) return 0;
  // Up to the second-order runs' whole budget both grow an iteration;
  // past it the orbit and its table alone.
  const uint64_t full = DeepQuadraticRunsBytes / DeepQuadraticBytesPerIteration;
  const uint64_t left = budget - fixed;
  const uint64_t both = DeepBytesPerIteration + DeepQuadraticBytesPerIteration;
  if (left < full * both) return left / both;
  // Here left >= full * both, which exceeds the runs' budget.
  return (left - DeepQuadraticRunsBytes) / DeepBytesPerIteration;
}

std::string CheckDeepLocation(const DeepLocation& location) {
  return CheckDeepLocation(location, DeepLocationKeys{});
}

std::string CheckDeepLocation(const DeepLocation& location, const DeepLocationKeys& keys) {
  const auto key = [](const char* name) { return std::string("'") + name + "'"; };
  // Texts of any length: the check needs only to know they are numbers.
  MpfrNumber value(CheckBits);
  if (!IsNumber(location.Real, value))
    return key(keys.Real) + " is not a decimal number: " + QuotedForMessage(location.Real);
  if (!IsNumber(location.Imag, value))
    return key(keys.Imag) + " is not a decimal number: " + QuotedForMessage(location.Imag);
  if (!IsDecimalText(location.Zoom))
    return key(keys.Zoom) + " is not a decimal number: " + QuotedForMessage(location.Zoom);
  // Past MPFR's exponents the text reads as infinity.
  if (!IsNumber(location.Zoom, value))
    return key(keys.Zoom) +
           " lies past the deepest zoom MPFR's exponents hold (about 1e323228496): " +
           QuotedForMessage(location.Zoom);
  // Toward zero: a zoom just below 1 stays below 1.
  mpfr_set_str(value, location.Zoom.c_str(), 10, MPFR_RNDZ);
  if (mpfr_cmp_ui(value, 1) < 0)
    return key(keys.Zoom) + " must be from 1 up, not " + QuotedForMessage(location.Zoom);
  if (location.Iterations < 1) return key(keys.Iterations) + " must be at least 1";
  return "";
}
