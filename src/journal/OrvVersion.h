#pragma once
// A version number of two to four non-negative decimal components,
// major.minor[.build[.revision]], such as a bundle set's "1.0.12".

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class OrvVersion {
 public:
  // None unless text is two to four groups of decimal digits joined by ".",
  // each at most 2147483647. Leading zeros are allowed ("01.002" is 1.2); signs,
  // blanks and any other character are not.
  static std::optional<OrvVersion> Parse(std::string_view text);

  int ComponentCount() const { return count_; }
  // Component i (0 = major); -1 when the text had fewer components.
  std::int32_t Component(int i) const { return parts_[static_cast<std::size_t>(i)]; }
  std::string ToString() const;

  // Component by component from major to revision; a missing build or revision
  // is smaller than any present one, so 1.2 < 1.2.0 and 1.10 > 1.9.
  friend std::strong_ordering operator<=>(const OrvVersion&, const OrvVersion&) = default;
  friend bool operator==(const OrvVersion&, const OrvVersion&) = default;

 private:
  std::array<std::int32_t, 4> parts_{-1, -1, -1, -1};
  int count_ = 0;
};
