#pragma once
// Inputs an attacker or a damaged phone hands the readers of outside bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::test {

// The depth of the nesting that overflowed the stack of a recursive JSON
// reader: about 400 KB of brackets.
inline constexpr std::size_t kHostileJsonDepth = 200'000;

// prefix + depth "[" + depth "]" + suffix: a JSON value nested depth deep,
// placed where prefix and suffix put it.
std::string NestedJsonArrays(std::size_t depth = kHostileJsonDepth, std::string_view prefix = "",
                             std::string_view suffix = "");

}  // namespace orv::test
