/*
 * Parses and prints version numbers; Parse reads one digit group per loop turn, so "1.0.12" fills
 * parts_ with 1, 0, 12, -1 and count_ with 3.
 */
#include "journal/OrvVersion.h"

std::optional<OrvVersion> OrvVersion::Parse(std::string_view text) {
  OrvVersion version;
  std::size_t pos = 0;
  while (true) {
    if (version.count_ == 4) return std::nullopt;
    std::int64_t value = 0;
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      value = value * 10 + (text[pos] - '0');
      // Checked after each digit, so value stays small enough that the next multiplication cannot
      // overflow 64 bits.
      if (value > INT32_MAX) return std::nullopt;
      ++pos;
    }
    // Catches an empty text, a doubled dot as in "1..2" and a trailing one as in "1.".
    if (pos == start) return std::nullopt;
    version.parts_[static_cast<std::size_t>(version.count_++)] = static_cast<std::int32_t>(value);
    if (pos == text.size()) break;
    if (text[pos] != '.') return std::nullopt;
    ++pos;
  }
  if (version.count_ < 2) return std::nullopt;
  return version;
}

std::string OrvVersion::ToString() const {
  std::string s;
  for (int i = 0; i < count_; ++i) {
    if (i) s += '.';
    s += std::to_string(parts_[static_cast<std::size_t>(i)]);
  }
  return s;
}
