/*
 * Builds the errors that ParseJson returns and finds surrogate bytes in decoded strings. ParseJson
 * asks TooLarge before parsing, FromResult when the reader fails and TrailingZero when the reader
 * stopped short of the text's end.
 */
#include "engine/bounded_json.h"

#include <cstring>

namespace engine {

std::string JsonError::Describe() const { return message + " (at offset " + std::to_string(offset) + ")"; }

namespace detail {

std::optional<JsonError> TooLarge(std::size_t size, const JsonLimits& limits) {
  if (size <= limits.maxBytes) return std::nullopt;
  return JsonError{
      JsonError::Kind::TooLarge, 0,
      "a text of " + std::to_string(size) + " bytes, over the limit of " + std::to_string(limits.maxBytes)};
}

bool HoldsSurrogate(const char* s, std::size_t n) {
  // Every surrogate's UTF-8 form starts 0xED 0xA0..0xBF; 0xED is rare in text.
  const char* end = s + n;
  for (const char* p = s; (p = static_cast<const char*>(std::memchr(p, '\xED', end - p))) != nullptr; ++p) {
    // The mask keeps the top three bits: U+DC00 is ED B0 80 and B0 & E0 is A0, a match, while
    // U+D7FF starts ED 9F, gives 80 and passes. The length test keeps p[1] inside the string.
    if (end - p >= 2 && (static_cast<unsigned char>(p[1]) & 0xE0) == 0xA0) return true;
  }
  return false;
}

JsonError FromResult(const rapidjson::ParseResult& result, GuardStop stop, const JsonLimits& limits) {
  // A refusal by the guard reaches the reader just as one by the handler does, so stop is tested
  // before the result's code.
  if (stop == GuardStop::TooDeep) {
    return {JsonError::Kind::TooDeep, result.Offset(),
            "nesting deeper than " + std::to_string(limits.maxDepth) + " levels"};
  }
  if (stop == GuardStop::Surrogate) {
    return {JsonError::Kind::Syntax, result.Offset(),
            rapidjson::GetParseError_En(rapidjson::kParseErrorStringUnicodeSurrogateInvalid)};
  }
  const auto kind =
      result.Code() == rapidjson::kParseErrorTermination ? JsonError::Kind::Handler : JsonError::Kind::Syntax;
  return {kind, result.Offset(), rapidjson::GetParseError_En(result.Code())};
}

JsonError TrailingZero(std::size_t offset) { return {JsonError::Kind::Syntax, offset, "a zero byte in the text"}; }

}  // namespace detail
}  // namespace engine
