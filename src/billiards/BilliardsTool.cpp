/*
 * Forwards drawing and seeding to Rand, so the stream's state stays there.
 */
#include "billiards/BilliardsTool.h"

#include "billiards/Rand.h"

namespace Billiards {

std::int32_t BilliardsTool::Random() { return Rand::Lrand48(); }

void BilliardsTool::Srand(std::int32_t seed) { Rand::Srand48(seed); }

}  // namespace Billiards
