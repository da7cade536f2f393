/*
 * Builds deeply nested JSON text in one reserved buffer; a depth of 3 gives prefix, [[[, ]]], then
 * suffix.
 */
#include "hostile_inputs.h"

namespace orv::test {

std::string NestedJsonArrays(std::size_t depth, std::string_view prefix, std::string_view suffix) {
  std::string text;
  text.reserve(prefix.size() + 2 * depth + suffix.size());
  text.append(prefix);
  text.append(depth, '[');
  text.append(depth, ']');
  text.append(suffix);
  return text;
}

}  // namespace orv::test
