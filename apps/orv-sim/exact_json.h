#pragma once
// JSON numbers read and written without losing a bit: every number is read by
// strtod from its own text (RapidJSON's readers turn "-0" into the integer 0
// and, without full precision, can be an ulp off), and written as the shortest
// text that reads back to the same double.

#include <rapidjson/document.h>

#include <string>
#include <string_view>

namespace orvsim {

struct JsonParseError {
  std::size_t offset;
  std::string message;
};

// Parses text into doc. NaN and Infinity literals are read (as doubles) so the
// caller can reject them by field. Returns false and fills error on malformed JSON.
bool ParseExactJson(std::string_view text, rapidjson::Document& doc, JsonParseError& error);

// Shortest round-trip form; "nan", "inf" and "-inf" (as JSON strings) for the non-finite.
void AppendDouble(std::string& out, double value);

}  // namespace orvsim
