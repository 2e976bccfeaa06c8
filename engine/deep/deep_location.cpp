#include "engine/deep/deep_location.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <toml++/toml.h>

#include <sstream>

#include "engine/deep/mpfr_number.h"

namespace {

// Precision enough to tell whether a zoom text lies within the limits.
constexpr mpfr_prec_t CheckBits = 64;

// The text of the value that starts at a node's source position: a number
// keeps every digit the file gives, not only those a double holds.
std::string NumberText(const std::string& text, const toml::node& node) {
  const toml::source_position start = node.source().begin;
  size_t at = 0;
  for (toml::source_index line = 1; line < start.line && at < text.size(); ++at) {
    if (text[at] == '\n') ++line;
  }
  // Columns count characters; step over UTF-8 continuation bytes.
  for (toml::source_index column = 1; column < start.column && at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) ++column;
    while (at + 1 < text.size() && (static_cast<unsigned char>(text[at + 1]) & 0xC0) == 0x80) ++at;
  }
  std::string number;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#' || c == ',' || c == '}' ||
        c == ']')
      break;
    if (c != '_') number += c;  // TOML's digit separators
  }
  return number;
}

// A decimal text from a string or a number; "" and a message otherwise.
std::string ReadDecimal(const std::string& text, const toml::table& table, const char* key,
                        std::string* value) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return std::string("the location has no '") + key + "'";
  if (const auto* string = node->as_string()) {
    *value = string->get();
  } else if (node->is_integer() || node->is_floating_point()) {
    *value = NumberText(text, *node);
  } else {
    return std::string("'") + key + "' must be a decimal string or a number";
  }
  return "";
}

bool IsDecimal(const std::string& text, mpfr_ptr value) {
  if (text.empty()) return false;
  // Toward zero: a zoom just below 1 stays below 1.
  return mpfr_set_str(value, text.c_str(), 10, MPFR_RNDZ) == 0 && mpfr_number_p(value);
}

// A whole number from low to high under key; "" or a message.
std::string ReadWhole(const toml::table& table, const char* key, long low, long high, long* value) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return std::string("the location has no '") + key + "'";
  const auto* number = node->as_integer();
  if (number == nullptr || number->get() < low || number->get() > high) {
    return std::string("'") + key + "' must be a whole number from " + std::to_string(low) +
           " to " + std::to_string(high);
  }
  *value = static_cast<long>(number->get());
  return "";
}

std::string ReadPin(const std::string& text, const toml::table& table, DeepReferencePin* pin) {
  const char* keys[] = {"reference_real", "reference_imag", "reference_reach", "reference_bits",
                        "reference_iterations"};
  bool any = false;
  for (const char* key : keys) any = any || table.get(key) != nullptr;
  if (!any) return "";
  DeepReferencePin read;
  for (const auto& [key, value] :
       {std::pair<const char*, std::string*>{"reference_real", &read.Real},
        {"reference_imag", &read.Imag},
        {"reference_reach", &read.Reach}}) {
    const std::string error = ReadDecimal(text, table, key, value);
    if (!error.empty()) return error;
    MpfrNumber number(CheckBits);
    if (!IsDecimal(*value, number))
      return std::string("'") + key + "' is not a decimal number: '" + *value + "'";
  }
  long iterations = 0;
  std::string error = ReadWhole(table, "reference_bits", 64, MostReferenceBits, &read.Bits);
  if (error.empty())
    error = ReadWhole(table, "reference_iterations", 1, MostDeepIterations, &iterations);
  if (!error.empty()) return error;
  read.Iterations = static_cast<uint32_t>(iterations);
  *pin = read;
  return "";
}

}  // namespace

std::string ParseDeepLocation(const std::string& tomlText, DeepLocation* location) {
  toml::table table;
  try {
    table = toml::parse(tomlText);
  } catch (const toml::parse_error& error) {
    std::ostringstream message;
    message << "the location is not valid TOML: " << error.description() << " (line "
            << error.source().begin.line << ")";
    return message.str();
  }
  DeepLocation read;
  for (const auto& [key, value] : {std::pair<const char*, std::string*>{"real", &read.Real},
                                   {"imag", &read.Imag},
                                   {"zoom", &read.Zoom}}) {
    const std::string error = ReadDecimal(tomlText, table, key, value);
    if (!error.empty()) return error;
  }
  const toml::node* iterations = table.get("iterations");
  if (iterations == nullptr) return "the location has no 'iterations'";
  const auto* count = iterations->as_integer();
  if (count == nullptr) return "'iterations' must be a whole number";
  if (count->get() < 1 || count->get() > MostDeepIterations) {
    return "'iterations' must be from 1 to " + std::to_string(MostDeepIterations) +
           " (the most the reference orbit's memory allows), not " + std::to_string(count->get());
  }
  read.Iterations = static_cast<uint32_t>(count->get());
  const std::string pinError = ReadPin(tomlText, table, &read.Reference);
  if (!pinError.empty()) return pinError;
  const std::string error = CheckDeepLocation(read);
  if (!error.empty()) return error;
  *location = read;
  return "";
}

std::string CheckDeepLocation(const DeepLocation& location) {
  // Texts of any length: the check needs only to know they are numbers.
  MpfrNumber value(CheckBits);
  if (!IsDecimal(location.Real, value))
    return "'real' is not a decimal number: '" + location.Real + "'";
  if (!IsDecimal(location.Imag, value))
    return "'imag' is not a decimal number: '" + location.Imag + "'";
  if (!IsDecimal(location.Zoom, value))
    return "'zoom' is not a decimal number: '" + location.Zoom + "'";
  MpfrNumber most(CheckBits);
  mpfr_set_str(most, MostDeepZoomText, 10, MPFR_RNDN);
  if (mpfr_cmp_ui(value, 1) < 0 || mpfr_cmp(value, most) > 0) {
    return std::string("'zoom' must be from 1 to ") + MostDeepZoomText + ", not '" + location.Zoom +
           "'";
  }
  if (location.Iterations < 1 || location.Iterations > MostDeepIterations) {
    return "'iterations' must be from 1 to " + std::to_string(MostDeepIterations) +
           " (the most the reference orbit's memory allows), not " +
           std::to_string(location.Iterations);
  }
  return "";
}

std::string LoadDeepLocation(const std::string& path, DeepLocation* location) {
  FILE* in = fopen(path.c_str(), "rb");
  if (in == nullptr) return std::string("cannot read: ") + strerror(errno);
  std::string text;
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
  const bool failed = ferror(in) != 0;
  fclose(in);
  if (failed) return "cannot read it to the end";
  return ParseDeepLocation(text, location);
}
