#include "engine/bounded_json.h"

namespace engine {

std::string JsonError::Describe() const { return message + " (at offset " + std::to_string(offset) + ")"; }

namespace detail {

std::optional<JsonError> TooLarge(std::size_t size, const JsonLimits& limits) {
  if (size <= limits.maxBytes) return std::nullopt;
  return JsonError{
      JsonError::Kind::TooLarge, 0,
      "a text of " + std::to_string(size) + " bytes, over the limit of " + std::to_string(limits.maxBytes)};
}

JsonError FromResult(const rapidjson::ParseResult& result, bool tooDeep, const JsonLimits& limits) {
  if (tooDeep) {
    return {JsonError::Kind::TooDeep, result.Offset(),
            "nesting deeper than " + std::to_string(limits.maxDepth) + " levels"};
  }
  const auto kind =
      result.Code() == rapidjson::kParseErrorTermination ? JsonError::Kind::Handler : JsonError::Kind::Syntax;
  return {kind, result.Offset(), rapidjson::GetParseError_En(result.Code())};
}

JsonError TrailingZero(std::size_t offset) { return {JsonError::Kind::Syntax, offset, "a zero byte in the text"}; }

}  // namespace detail
}  // namespace engine
