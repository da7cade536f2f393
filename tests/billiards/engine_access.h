#pragma once
// Test-only view of the collision engine's private bookkeeping.

#include "billiards/CollisionEngine.h"

namespace Billiards {

class CollisionEngineTestAccess {
 public:
  static int LastPassCount(const CollisionEngine& engine) { return engine._lastPassCount; }
  static void SetBallCount(CollisionEngine& engine, int count) { engine._ballCount = count; }
};

}  // namespace Billiards
