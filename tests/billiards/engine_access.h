#pragma once
// Test-only view of the collision engine's private bookkeeping.

#include "billiards/CollisionEngine.h"

namespace Billiards {

class CollisionEngineTestAccess {
 public:
  static int LastPassCount(const CollisionEngine& engine) { return engine._lastPassCount; }
  static void SetBallCount(CollisionEngine& engine, int count) { engine._ballCount = count; }
  // Makes every later search take the plain pair loop, as for balls sharing velocity objects.
  static void ForcePlainSearch(CollisionEngine& engine) {
    engine._lastVelocities.clear();
    for (const auto& ball : *engine._allBalls) engine._lastVelocities.push_back(ball->velocity.get());
    engine._velocitiesShared = true;
  }
};

}  // namespace Billiards
