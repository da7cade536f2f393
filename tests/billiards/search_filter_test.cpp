// The engine skips pair tests whose answer is known (two balls at rest, sweep
// boxes far apart): the skipping must not change a single bit.
#include <gtest/gtest.h>

#include <string>

#include "engine_access.h"
#include "reference_cases.h"
#include "shot_setups.h"

namespace {

using namespace Billiards;
using billiards_test::HashBall;
using billiards_test::ShotTable;

// The main test plays each seeded break twice, once with the filtered search and once with the
// plain one, and compares the return values, a hash of the final balls and the engine's
// first-collision ball. Play steps a table until its shot ends, so each run needs a freshly laid
// table. The other two tests drive the engine directly with set-ups the breaks don't give: 80
// balls, and two balls sharing one velocity.
struct Outcome {
  std::string returns;
  std::uint64_t hash = 0;
  int firstCollistionBall = 0;
};

Outcome Play(ShotTable& shot, bool plain) {
  if (plain) CollisionEngineTestAccess::ForcePlainSearch(shot.engine);
  Outcome o;
  // The cap bounds a shot that never reports its end; such a run leaves 3000 ones in returns.
  for (int call = 0; call < 3000; ++call) {
    const bool more = shot.engine.RunBallCollision(0.015);
    o.returns += more ? '1' : '0';
    if (!more) break;
  }
  // Each hash seeds the next, so the result covers the balls in index order.
  for (std::size_t i = 0; i < shot.size(); ++i) o.hash = HashBall(o.hash, shot.ball(i));
  o.firstCollistionBall = shot.engine.firstCollistionBall;
  return o;
}

TEST(SearchFilterTest, SkippedPairTestsChangeNoBit) {
  for (std::uint64_t seed = 100; seed < 160; ++seed) {
    SCOPED_TRACE(seed);
    ShotTable filtered(16);
    ShotTable plain(16);
    billiards_test::LayRandomBreak(filtered, seed);
    billiards_test::LayRandomBreak(plain, seed);
    // Every other shot with every ball already moving.
    if (seed % 2 == 0) {
      // One generator feeds both tables, so they receive identical doubles, each component in
      // [-300, 300). Ball 0 keeps the velocity of its break.
      billiards_test::ShotRandom random(seed);
      for (std::size_t i = 1; i < 16; ++i) {
        const double vx = 600.0 * (random.Next() - 0.5);
        const double vy = 600.0 * (random.Next() - 0.5);
        filtered.ball(i).velocity->Reset(vx, vy);
        plain.ball(i).velocity->Reset(vx, vy);
      }
    }
    const Outcome a = Play(filtered, false);
    const Outcome b = Play(plain, true);
    EXPECT_EQ(a.returns, b.returns);
    EXPECT_EQ(a.hash, b.hash);
    EXPECT_EQ(a.firstCollistionBall, b.firstCollistionBall);
  }
}

TEST(SearchFilterTest, MoreThanSixtyFourBallsTakeThePlainLoop) {
  ShotTable shot(80);
  // Rows of 19 with centres 40 apart: ball 79 is in column 3 of row 4, at (-240, 0). No pair
  // overlaps at the start.
  for (std::size_t i = 0; i < 80; ++i)
    shot.ball(i).position->Reset(-360.0 + 40.0 * static_cast<double>(i % 19),
                                 -160.0 + 40.0 * static_cast<double>(i / 19));
  shot.ball(0).velocity->Reset(2500.0, 900.0);
  const int calls = shot.RunToRest(0.015, 5000);
  EXPECT_LT(calls, 5000);
  for (std::size_t i = 0; i < 80; ++i) {
    for (std::size_t j = i + 1; j < 80; ++j) {
      const LogicalBall& a = shot.ball(i);
      const LogicalBall& b = shot.ball(j);
      if (a.state != 1 || b.state != 1) continue;
      const double dx = a.position->x - b.position->x;
      const double dy = a.position->y - b.position->y;
      // Compares squares to avoid the root: centres must stay 22 apart, two radii of 11, less
      // rounding.
      ASSERT_GE(dx * dx + dy * dy, 22.0 * 22.0 - 1e-6) << i << " and " << j;
    }
  }
}

TEST(SearchFilterTest, BallsSharingAVelocityObjectSeeEachOthersChanges) {
  // Two balls moved by one velocity object: a script may set them up so.
  ShotTable shot(3);
  // Both balls now point at one object, so the single Reset below sets both moving at 300.
  shot.ball(1).velocity = shot.ball(0).velocity;
  shot.ball(0).position->Reset(-100.0, 0.0);
  shot.ball(1).position->Reset(-100.0, 60.0);
  shot.ball(0).velocity->Reset(300.0, 0.0);
  shot.ball(2).position->Reset(0.0, 0.0);
  shot.engine.RunBallCollision(0.015);
  // One step covers 4.5 units, well short of ball 2, so both x values must still match.
  EXPECT_EQ(shot.ball(0).position->x, shot.ball(1).position->x);
  shot.RunToRest();
  // Compares the pointers: the engine has to change velocities in place, not replace the object.
  EXPECT_EQ(shot.ball(0).velocity, shot.ball(1).velocity);
  EXPECT_TRUE(shot.ball(2).IsMoving() || shot.ball(2).position->x > 0.0) << "ball 2 was struck";
}

}  // namespace
