#pragma once
// Hash maps keyed by text that can be searched with a string_view, so lookups
// by a caller's text make no copy of it.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orv {

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

template <class V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

}  // namespace orv
