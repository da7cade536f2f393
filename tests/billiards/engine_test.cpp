// The collision engine's loop, search, pocket rules and failure handling.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "billiards/Collision.h"
#include "billiards/CollisionEngine.h"
#include "engine/debug_check.h"
#include "engine_access.h"
#include "reference_cases.h"
#include "shot_setups.h"
#include "test_support.h"

namespace {

using namespace Billiards;
using billiards_test::HashBall;
using billiards_test::LayRandomBreak;
using billiards_test::ShotTable;

// Each ball's hash is seeded with the one before it, so the result depends on every ball and on
// their order. One value can then stand for the whole table before and after a step.
std::uint64_t HashTable(ShotTable& shot) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < shot.size(); ++i) h = HashBall(h, shot.ball(i));
  return h;
}

// Puts every ball of the table at rest on a grid in the middle of the table.
void Spread(ShotTable& shot) {
  // Seven balls to a row, 50 apart, which is more than the 22 at which two balls touch, so no pair
  // starts in contact. The row uses integer division before the cast: ball 15 gets column 1 and
  // row 2, which is (-100, 0).
  for (std::size_t i = 0; i < shot.size(); ++i)
    shot.ball(i).position->Reset(-150.0 + 50.0 * static_cast<double>(i % 7),
                                 -100.0 + 50.0 * static_cast<double>(i / 7));
}

int Passes(const CollisionEngine& engine) { return CollisionEngineTestAccess::LastPassCount(engine); }

TEST(CollisionEngineTest, NothingMovingReturnsFalseAndChangesNothing) {
  ShotTable shot(16);
  Spread(shot);
  const auto before = HashTable(shot);
  EXPECT_FALSE(shot.engine.RunBallCollision(0.015));
  // The false return alone would not show that the balls were left as they were, so the whole
  // table is hashed again.
  EXPECT_EQ(HashTable(shot), before);
}

TEST(CollisionEngineTest, RestingBallNearAPocketIsPulledOrCaptured) {
  struct Case {
    double distance;
    bool returns;
    int state;
  };
  // Pocket 0 sits at (-404, -205); the ball lies on the diagonal towards the table.
  for (const Case c : {Case{12.0, true, 1}, Case{9.0, false, 2}}) {
    SCOPED_TRACE(c.distance);
    ShotTable shot(1);
    // Splitting the distance by the square root of 2 puts it along the diagonal. For 12 each axis
    // gets about 8.49, so the ball lies near (-395.5, -196.5).
    const double offset = c.distance / std::sqrt(2.0);
    shot.ball(0).position->Reset(-404.0 + offset, -205.0 + offset);
    const Number2D start = *shot.ball(0).position;
    // The pulled ball gains speed and so counts as moving, which makes the step return true. The
    // captured one is at rest afterwards, so with no other ball the step returns false.
    EXPECT_EQ(shot.engine.RunBallCollision(0.015), c.returns);
    EXPECT_EQ(shot.ball(0).state, c.state);
    if (c.state == 2) {
      EXPECT_EQ(shot.ball(0).pocketNum, 0);
      // Capture changes the state and pocket number but does not move the ball onto the pocket
      // point, hence the exact comparison with the start.
      EXPECT_EQ(shot.ball(0).position->x, start.x);
      EXPECT_EQ(shot.ball(0).position->y, start.y);
      EXPECT_FALSE(shot.ball(0).IsMovingOrSpinning());
    } else {
      // Pulled towards the pocket point.
      EXPECT_LT(shot.ball(0).position->x, start.x);
      EXPECT_LT(shot.ball(0).position->y, start.y);
    }
  }
}

TEST(CollisionEngineTest, FreeRollingBallMovesInOnePassUntilItRests) {
  ShotTable shot(1);
  LogicalBall& ball = shot.ball(0);
  ball.velocity->Reset(50.0, 0.0);
  // With radius 11, a spin of 50 / 11 matches a speed of 50 at the rim, so the ball rolls from the
  // start and does not slide first.
  ball.w->Reset(0.0, -50.0 / 11.0, 0.0);
  ASSERT_TRUE(shot.engine.RunBallCollision(0.015));
  EXPECT_EQ(Passes(shot.engine), 1);
  // The ball travels at the speed it had when the step began, 50 * 0.015 = 0.75, and is slowed
  // only after that. The loss of 0.294 in one step comes to 19.6 per second.
  EXPECT_EQ(ball.position->x, 50.0 * 0.015);
  EXPECT_EQ(ball.position->y, 0.0);
  EXPECT_DOUBLE_EQ(ball.velocity->x, 49.706);

  int calls = 1;
  for (;;) {
    // Both flags are read before the call because the step that brings the ball to rest must still
    // return true. Only a step that starts with the ball at rest may return false.
    const bool wasMoving = ball.IsMoving();
    const bool wasSpinning = ball.IsSpinning();
    const bool more = shot.engine.RunBallCollision(0.015);
    ++calls;
    // Stops the test if the ball never rests. At a steady loss of 0.294 per step, 50 is used up in
    // about 171 steps, well under this limit.
    ASSERT_LT(calls, 1000);
    if (!wasMoving && !wasSpinning) {
      EXPECT_FALSE(more);
      break;
    }
    ASSERT_TRUE(more) << "call " << calls << " returned false while the ball still moved";
  }
  EXPECT_EQ(ball.velocity->x, 0.0);
  // At 19.6 per second lost, a speed of 50 carries the ball about 50 * 50 / (2 * 19.6) = 63.8, so
  // 60 leaves a little room.
  EXPECT_GT(ball.position->x, 60.0);
}

TEST(CollisionEngineTest, SimultaneousCushionContactsResolveInOnePassInBallOrder) {
  ShotTable shot(2);
  // Mirror images against the left (x = -397) and right (x = 397) cushions, both due at 0.006 s.
  shot.ball(0).position->Reset(-380.0, 0.0);
  // The ball's edge is at -391, 6 short of the cushion, and 6 at 1000 per second gives the 0.006
  // s.
  shot.ball(0).velocity->Reset(-1000.0, 0.0);
  shot.ball(1).position->Reset(380.0, 0.0);
  shot.ball(1).velocity->Reset(1000.0, 0.0);

  // The table search covers only as many balls as the engine has counted, and that count is still
  // zero before the first step. A search called directly therefore needs it set by hand.
  CollisionEngineTestAccess::SetBallCount(shot.engine, 2);
  const auto events = shot.engine.FindTableFistCollisionBall(0.015);
  ASSERT_EQ(events->size(), 2u);
  EXPECT_EQ(events->at(0)->ballA, 0);
  EXPECT_EQ(events->at(1)->ballA, 1);
  EXPECT_EQ(events->at(0)->ballB, -1);
  // The times must be equal to the last bit, not just close, for both events to count as the
  // earliest. Mirrored input gives mirrored arithmetic, so they are.
  EXPECT_EQ(events->at(0)->time, events->at(1)->time);

  ShotTable again(2);
  *again.ball(0).position = *shot.ball(0).position;
  *again.ball(0).velocity = *shot.ball(0).velocity;
  *again.ball(1).position = *shot.ball(1).position;
  *again.ball(1).velocity = *shot.ball(1).velocity;
  ASSERT_TRUE(again.engine.RunBallCollision(0.015));
  // The first pass runs to 0.006 s and resolves both bounces, the second uses the 0.009 s left.
  // Resolving the contacts one at a time would need a further pass.
  EXPECT_EQ(Passes(again.engine), 2);
  EXPECT_GT(again.ball(0).velocity->x, 0.0);
  EXPECT_LT(again.ball(1).velocity->x, 0.0);
}

TEST(CollisionEngineTest, FirstCollisionBallIsSetOnceByTheFirstContact) {
  ShotTable shot(8);
  Spread(shot);
  shot.ball(0).position->Reset(0.0, 0.0);
  shot.ball(0).velocity->Reset(500.0, 0.0);
  // The gap is 30 - 22 = 8. One step at 500 per second covers 7.5, so the first call ends just
  // short of ball 5 and the contact falls in the second.
  shot.ball(5).position->Reset(30.0, 0.0);
  shot.ball(3).position->Reset(-200.0, 120.0);
  shot.ball(3).velocity->Reset(500.0, 0.0);
  // Balls 3 and 7 have a gap of 40 - 22 = 18, which takes about 0.036 s. They meet after balls 0
  // and 5 have, so their contact is the one that must not replace the recorded ball.
  shot.ball(7).position->Reset(-160.0, 120.0);
  shot.ball(1).position->Reset(0.0, -150.0);
  shot.ball(2).position->Reset(60.0, -150.0);
  shot.ball(4).position->Reset(120.0, -150.0);
  shot.ball(6).position->Reset(180.0, -150.0);

  EXPECT_EQ(shot.engine.firstCollistionBall, 0);
  shot.engine.RunBallCollision(0.015);
  EXPECT_EQ(shot.engine.firstCollistionBall, 0);
  shot.engine.RunBallCollision(0.015);
  EXPECT_EQ(shot.engine.firstCollistionBall, 5);
  int calls = 0;
  while (!shot.ball(7).IsMoving() && calls++ < 100) shot.engine.RunBallCollision(0.015);
  // Without this the last check would also pass when the second contact never took place.
  ASSERT_TRUE(shot.ball(7).IsMoving()) << "balls 3 and 7 never met";
  EXPECT_EQ(shot.engine.firstCollistionBall, 5);
}

TEST(CollisionEngineTest, CapturedBallIsSkippedByEveryLaterLoop) {
  ShotTable shot(2);
  LogicalBall& rolling = shot.ball(0);
  rolling.position->Reset(-380.0, -180.0);
  rolling.velocity->Reset(-300.0, -300.0);
  int calls = 0;
  while (rolling.state == 1 && calls < 200) {
    shot.engine.RunBallCollision(0.015);
    ++calls;
  }
  ASSERT_EQ(rolling.state, 2);
  EXPECT_EQ(rolling.pocketNum, 0);
  EXPECT_FALSE(rolling.IsMovingOrSpinning());

  // A script gives the captured ball speed and spin, and sends ball 1 straight through its place.
  rolling.velocity->Reset(100.0, 0.0);
  // With speed and spin set, the ball would count as moving, so the unchanged hash below shows
  // that it is skipped because of its state and not because it is at rest.
  rolling.w->Reset(1.0, 2.0, 3.0);
  const Number2D capturedAt = *rolling.position;
  shot.ball(1).position->Reset(capturedAt.x + 100.0, capturedAt.y + 2.0);
  shot.ball(1).velocity->Reset(-100.0, 0.0);
  const auto hash = HashBall(0, rolling);
  for (int i = 0; i < 20; ++i) shot.engine.RunBallCollision(0.015);
  EXPECT_EQ(HashBall(0, rolling), hash) << "moved, turned or slowed";
  EXPECT_LT(shot.ball(1).velocity->x, 0.0) << "ball 1 bounced off a captured ball";
}

// A ball captured during its own search can still be the partner of a contact
// found earlier in the same pass, and is resolved as one: other clients
// re-simulating the shot do the same.
TEST(CollisionEngineTest, BallCapturedDuringTheSearchIsStillResolvedAsPartner) {
  // The gap is 26 - 22 = 4, due at 0.004 s. Ball 0 is searched first and finds ball 1 still in
  // play, then ball 1's own search captures it, so the contact already found has a captured
  // partner.
  ShotTable shot(2);
  shot.ball(0).position->Reset(0.0, 180.0);
  shot.ball(0).velocity->Reset(0.0, 1000.0);
  shot.ball(1).position->Reset(0.0, 206.0);  // 9 from pocket 4 at (0, 215)
  shot.engine.RunBallCollision(0.015);
  EXPECT_EQ(shot.ball(1).state, 2);
  EXPECT_EQ(shot.ball(1).pocketNum, 4);
  EXPECT_EQ(shot.engine.firstCollistionBall, 1);
  EXPECT_GT(shot.ball(1).velocity->y, 900.0) << "the captured ball took the cue ball's speed";
  // The contact gives ball 1 speed, yet it stays at 206 because the moving part of the step skips
  // captured balls.
  EXPECT_EQ(shot.ball(1).position->y, 206.0);
}

TEST(CollisionEngineTest, OverlappingBallsWindBackAndSeparate) {
  ShotTable shot(2);
  shot.ball(0).velocity->Reset(100.0, 0.0);
  shot.ball(1).position->Reset(20.0, 0.0);
  CollisionEngineTestAccess::SetBallCount(shot.engine, 2);
  const auto events = shot.engine.FindTableFistCollisionBall(0.015);
  ASSERT_EQ(events->size(), 1u);
  const double t = events->front()->time;
  EXPECT_NEAR(t, -0.02, 1e-12) << "back to the touch, 2 units at 100 per second";

  ShotTable again(2);
  again.ball(0).velocity->Reset(100.0, 0.0);
  again.ball(1).position->Reset(20.0, 0.0);
  again.engine.RunBallCollision(0.015);
  // At least one pass winds the balls back to the touch, and another spends the time that is left.
  EXPECT_GE(Passes(again.engine), 2);
  EXPECT_GT(again.ball(1).velocity->x, 90.0);
  EXPECT_LT(again.ball(0).velocity->x, 1.0);
  // Ball 0 wound back to the touch, then ball 1 ran on for the grown remainder.
  EXPECT_NEAR(again.ball(0).position->x, -2.0, 1e-9);
  // A negative contact time lengthens the rest of the step: 0.015 + 0.02 = 0.035 s. Ball 1 runs
  // 3.5 from 20 to 23.5 while ball 0 stays at -2, a distance of 25.5 = 22 + 3.5.
  EXPECT_NEAR(again.ball(1).position->x - again.ball(0).position->x, 22.0 + 100.0 * (0.015 - t), 1e-9);
}

TEST(CollisionEngineTest, SearchForABallNotInPlaySkipsBallsButNotCushionsOrPockets) {
  ShotTable shot(2);
  LogicalBall& ball = shot.ball(0);
  ball.state = 3;
  ball.position->Reset(-380.0, 0.0);
  ball.velocity->Reset(-1000.0, 0.0);
  shot.ball(1).position->Reset(-357.0, 0.0);
  // The gap is 1 and closes at 2000 per second, so a ball contact would come at 0.0005 s, well
  // before the cushion at 0.006 s. Only skipping the other ball leaves the cushion as the result.
  shot.ball(1).velocity->Reset(-3000.0, 0.0);  // would hit ball 0 first
  auto event = shot.engine.FindFirstCollisionBall(ball, 0.015);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->ballB, -1) << "a ball not in play was given a ball partner";

  // Resting in the mouth of pocket 0, 14.1 from its point: pulled, not captured.
  ball.position->Reset(-394.0, -195.0);
  ball.velocity->Reset(0.0, 0.0);
  // The returned event is ignored because the pull is a side effect: the search itself changes the
  // ball's velocity, even for a ball in state 3.
  shot.engine.FindFirstCollisionBall(ball, 0.015);
  EXPECT_LT(ball.velocity->x, 0.0);
  EXPECT_LT(ball.velocity->y, 0.0);
  EXPECT_EQ(ball.state, 3);
}

TEST(CollisionEngineTest, TableSearchBeforeTheFirstStepExaminesNoBall) {
  ShotTable shot(1);
  shot.ball(0).position->Reset(-392.0, -195.0);
  shot.ball(0).velocity->Reset(-100.0, -100.0);
  const auto list = shot.engine.FindTableFistCollisionBall(0.015);
  EXPECT_TRUE(list->empty());
  // The ball heads for pocket 0 from close by, so an unchanged speed together with the empty list
  // shows it was not examined.
  EXPECT_EQ(shot.ball(0).velocity->x, -100.0);
  // The search returns the engine's own list object, and later calls refill that same object. A
  // caller that keeps the pointer sees new contents after the next search.
  EXPECT_EQ(list, shot.engine.curTimeCollisionList);
  shot.engine.RunBallCollision(0.015);
  EXPECT_EQ(shot.engine.FindTableFistCollisionBall(0.015), list) << "a new list object";
}

TEST(CollisionEngineTest, EventsHeldByACallerAreNotOverwritten) {
  ShotTable shot(1);
  shot.ball(0).position->Reset(-380.0, 0.0);
  shot.ball(0).velocity->Reset(-1000.0, 0.0);
  CollisionEngineTestAccess::SetBallCount(shot.engine, 1);
  // This keeps the event itself and not the list, whose contents change with every search. The
  // value copy below records what the event held before the shot was played out.
  const auto held = shot.engine.FindTableFistCollisionBall(0.015)->at(0);
  const CollisionData copy = *held;
  shot.RunToRest();
  EXPECT_EQ(held->ballA, copy.ballA);
  EXPECT_EQ(held->time, copy.time);
  EXPECT_EQ(held->x, copy.x);
}

TEST(CollisionEngineTest, BadIndicesRaiseOutOfRange) {
  ShotTable shot(2);
  EXPECT_THROW(shot.engine.TurnCollision(CollisionData(2, -1, 0.0, 1.0, 0.0)), std::out_of_range);
  // A negative ballA must be refused as well. Only ballB may be -1, which means a cushion and not
  // a ball.
  EXPECT_THROW(shot.engine.TurnCollision(CollisionData(-3, -1, 0.0, 1.0, 0.0)), std::out_of_range);
  EXPECT_THROW(shot.engine.TurnCollision(CollisionData(0, 7, 0.0, 0.0, 0.0)), std::out_of_range);

  // A ball whose number points past the list, in a contact (a broken
  // invariant, which debug and sanitizer builds stop at).
  shot.ball(0).number = 9;
  // The ball is sent at a cushion because its number is used as an index only once a contact is
  // resolved.
  shot.ball(0).position->Reset(-380.0, 0.0);
  shot.ball(0).velocity->Reset(-1000.0, 0.0);
  if (ORV_DEBUG_CHECKS)
    EXPECT_DEATH(shot.engine.RunBallCollision(0.015), "invariant broken: ball i has number i");
  else
    EXPECT_THROW(shot.engine.RunBallCollision(0.015), std::out_of_range);

  // A list that shrank after the step counted its balls.
  ShotTable other(3);
  // The step leaves a count of 3 in the engine. After the pop the list holds 2, so the direct
  // search reaches for index 2 and must throw instead of reading past the end.
  other.engine.RunBallCollision(0.015);
  other.table.AllBallArr()->pop_back();
  EXPECT_THROW(other.engine.FindTableFistCollisionBall(0.015), std::out_of_range);
}

TEST(CollisionEngineTest, InitKeepsTheListsThemselves) {
  ShotTable shot(1);
  auto added = std::make_shared<LogicalBall>(11.0);
  added->number = 1;
  added->velocity->Reset(100.0, 0.0);
  // The ball is added after the engine was set up, and moves 100 * 0.015 = 1.5 only if the engine
  // shares the table's list and has not copied it.
  shot.table.AllBallArr()->push_back(added);
  EXPECT_TRUE(shot.engine.RunBallCollision(0.015));
  EXPECT_EQ(added->position->x, 1.5);

  // New balls from InitBalls do not reach an engine that still holds the old list.
  shot.table.InitBalls();
  shot.table.AllBallArr()->at(0)->velocity->Reset(100.0, 0.0);
  EXPECT_TRUE(shot.engine.RunBallCollision(0.015));
  EXPECT_GT(added->position->x, 1.5);
  // The new ball was given speed, so staying at 0 shows that the engine stepped the old list and
  // not the table's new one.
  EXPECT_EQ(shot.table.AllBallArr()->at(0)->position->x, 0.0);
}

}  // namespace
