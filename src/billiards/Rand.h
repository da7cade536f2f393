#pragma once
// The process-wide 48-bit linear congruential stream of the drand48 family
// (X <- a*X + c mod 2^48), with the standard constants. It starts at the POSIX
// default state and changes only through Srand48 and Lrand48. Main thread only.
//
// The C library's own lrand48 cannot stand in for it: its unseeded state is
// shared with anything else in the process that seeds it.

#include <array>
#include <cstdint>

namespace Billiards {

class Rand {
 public:
  static constexpr std::uint32_t N = 16;
  static constexpr std::uint32_t MASK = 65535;
  static constexpr std::uint32_t X0 = 0x330E;
  static constexpr std::uint32_t X1 = 0xABCD;
  static constexpr std::uint32_t X2 = 0x1234;
  static constexpr std::uint32_t A0 = 0xE66D;
  static constexpr std::uint32_t A1 = 0xDEEC;
  static constexpr std::uint32_t A2 = 0x5;
  static constexpr std::uint32_t C = 0xB;

  // The state X and the multiplier a, 16 bits per element, least significant first.
  static std::array<std::uint32_t, 3> x;
  static std::array<std::uint32_t, 3> a;
  static std::uint32_t c;

  // Advances the state once and returns its bits 47..17 (0 ... 2^31 - 1).
  static std::int32_t Lrand48();
  // X <- seed * 2^16 + 0x330E over the seed's 32-bit pattern; restores a and c.
  static void Srand48(std::int32_t seedval);
};

}  // namespace Billiards
