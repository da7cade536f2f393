#pragma once
// Helpers the scripts call on the simulation: the deterministic random stream
// here; the ball painter's helpers join this class with the renderer.

#include <cstdint>

namespace Billiards {

class BilliardsTool {
 public:
  // The next value of the process-wide stream (Rand::Lrand48).
  static std::int32_t Random();
  // Seeds the stream (Rand::Srand48): the same seed gives the same sequence everywhere.
  static void Srand(std::int32_t seed);
};

}  // namespace Billiards
