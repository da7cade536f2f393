#pragma once
// Small exact helpers of the ball painter. Every conversion of a double to
// an index or a byte goes through them: a C++ conversion of NaN or of a value
// out of the integer's range is undefined.

#include <cmath>
#include <cstdint>

namespace Billiards::painting {

// trunc(x) limited to 0..last; NaN gives 0.
inline int TruncToIndex(double x, int last) {
  if (!(x >= 0.0)) return 0;
  if (x >= static_cast<double>(last)) return last;
  return static_cast<int>(x);
}

// The low 8 bits of trunc(x); NaN and values beyond 32 bits give 0.
inline std::uint8_t LowByteOfTrunc(double x) {
  if (!(x > -2147483648.0 && x < 2147483648.0)) return 0;
  return static_cast<std::uint8_t>(static_cast<std::int32_t>(x) & 0xFF);
}

// The depth of the visible sphere point; an argument that rounded below zero is zero depth.
inline double Depth(double squareRootArgument) {
  return squareRootArgument > 0.0 ? std::sqrt(squareRootArgument) : 0.0;
}

}  // namespace Billiards::painting
