#pragma once
// JSON numbers read and written without losing a bit: every number is read by
// strtod from its own text (RapidJSON's readers turn "-0" into the integer 0
// and, without full precision, can be an ulp off), and written as the shortest
// text that reads back to the same double in every common reader. Nesting is
// bounded and the reader iterative, so no text can exhaust the stack.

#include <rapidjson/document.h>

#include <string>
#include <string_view>

namespace orvsim {

struct JsonParseError {
  std::size_t offset;
  std::string message;
};

// Objects and arrays nest at most this deep; a shot needs 3 levels.
constexpr int kMaxJsonDepth = 32;

// Parses text into doc. NaN and Infinity literals are read (as doubles) so the
// caller can reject them by field. Returns false and fills error on malformed
// JSON, including nesting deeper than kMaxJsonDepth.
bool ParseExactJson(std::string_view text, rapidjson::Document& doc, JsonParseError& error);

// Shortest round-trip form, always with a fraction or an exponent so that no
// reader takes it for an integer ("1.0", "-0.0", "1e+22"); "nan", "inf" and
// "-inf" (as JSON strings) for the non-finite.
void AppendDouble(std::string& out, double value);

// A JSON string literal of text, quotes and escapes included.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace orvsim
