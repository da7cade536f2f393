#include "billiards/Rand.h"

namespace Billiards {

std::array<std::uint32_t, 3> Rand::x{Rand::X0, Rand::X1, Rand::X2};
std::array<std::uint32_t, 3> Rand::a{Rand::A0, Rand::A1, Rand::A2};
std::uint32_t Rand::c = Rand::C;

namespace {

constexpr std::uint64_t kLow48 = (std::uint64_t{1} << 48) - 1;

std::uint64_t Join(const std::array<std::uint32_t, 3>& limbs) {
  return (std::uint64_t{limbs[2] & Rand::MASK} << 32) | (std::uint64_t{limbs[1] & Rand::MASK} << 16) |
         std::uint64_t{limbs[0] & Rand::MASK};
}

// The 16-bit limb recurrence with its explicit carries gives exactly the low 48
// bits of a*X + c; 64-bit arithmetic wraps modulo 2^64, a multiple of 2^48.
void Next() {
  const std::uint64_t next = (Join(Rand::a) * Join(Rand::x) + Rand::c) & kLow48;
  Rand::x[0] = static_cast<std::uint32_t>(next & Rand::MASK);
  Rand::x[1] = static_cast<std::uint32_t>((next >> Rand::N) & Rand::MASK);
  Rand::x[2] = static_cast<std::uint32_t>((next >> (2 * Rand::N)) & Rand::MASK);
}

}  // namespace

std::int32_t Rand::Lrand48() {
  Next();
  return static_cast<std::int32_t>((x[2] << 15) + (x[1] >> 1));
}

void Rand::Srand48(std::int32_t seedval) {
  const auto pattern = static_cast<std::uint32_t>(seedval);
  x = {X0, pattern & MASK, pattern >> N};
  a = {A0, A1, A2};
  c = C;
}

}  // namespace Billiards
