#pragma once
// UTF-8 checks for text that comes from outside.

#include <cstddef>
#include <optional>
#include <string_view>

namespace engine {

// The offset of the first byte that does not begin or continue a well-formed
// UTF-8 sequence (no overlong forms, no surrogates, nothing above U+10FFFF),
// or none when the whole text is well formed. Runs of ASCII are checked eight
// bytes at a time, so checking a text up front costs far less than checking
// each string as a parser copies it.
std::optional<std::size_t> FirstInvalidUtf8(std::string_view text);

}  // namespace engine
