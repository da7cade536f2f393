// The table, its configuration and the logical ball.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "billiards/BallEngineConfig.h"
#include "billiards/CollisionEngine.h"
#include "billiards/LogicalBall.h"
#include "billiards/TableData.h"

namespace {

using namespace Billiards;

// These tests pin the table's constants, its outline and ball lists, and the behaviour of a single
// ball. A table is built in two stages: the constructor lays out edges and pockets, then InitBalls
// creates the balls from the global BALL_COUNT. The guard changes that global for one scope and
// restores it on leaving, even after a failed assertion, so later tests still see the usual count.
// Many checks compare pointers as well as values, because callers may hold on to the objects
// inside a ball.
class BallCountGuard {
 public:
  // The initialiser saves the old count before the body overwrites it.
  explicit BallCountGuard(int count) : saved_(BallEngineConfig::BALL_COUNT) { BallEngineConfig::BALL_COUNT = count; }
  ~BallCountGuard() { BallEngineConfig::BALL_COUNT = saved_; }

 private:
  int saved_;
};

TEST(BallEngineConfigTest, Values) {
  EXPECT_EQ(BallEngineConfig::BALL_COUNT, 16);
  EXPECT_EQ(BallEngineConfig::WIDTH, 808.0);
  EXPECT_EQ(BallEngineConfig::HEIGHT, 410.0);
  EXPECT_EQ(BallEngineConfig::TABLE_BREAK_RECT->right, -234.35000000000002);
  // The right edge lies above 396.34 and no further out than 396.35, and a point on it would count
  // as outside.
  EXPECT_FALSE(BallEngineConfig::TABLE_RECT->ContainsPoint(396.35, 0));
  EXPECT_TRUE(BallEngineConfig::TABLE_RECT->ContainsPoint(396.34, 0));
  EXPECT_EQ(BallEngineConfig::WHITE_POS->x, -234.0);
  EXPECT_EQ(BallEngineConfig::SNOOKER_BALL_START_POS[6][0], 218);
}

TEST(TableDataTest, ConstructorBuildsTheOutlineAndPocketsOnly) {
  TableData table;
  // The sizes are asserted first, so a short list stops the test before the indexed reads below.
  ASSERT_EQ(table.Vertexs()->size(), 28u);
  ASSERT_EQ(table.PocketPoints()->size(), 6u);
  EXPECT_TRUE(table.AllBallArr()->empty());
  EXPECT_EQ(table.GuideBall(), nullptr);
  // Edge 3 -> 4 is the left cushion x = -397 from y = -172 to 172.
  EXPECT_EQ(table.Vertexs()->at(3)->x, -397.0);
  EXPECT_EQ(table.Vertexs()->at(3)->y, -172.0);
  EXPECT_EQ(table.Vertexs()->at(4)->y, 172.0);
  EXPECT_EQ(table.Vertexs()->at(20)->x, 412.0);
  EXPECT_EQ(table.PocketPoints()->at(4)->y, 215.0);
}

TEST(TableDataTest, InitBallsNumbersBallsByIndex) {
  TableData table;
  table.InitBalls();
  const auto& all = *table.AllBallArr();
  ASSERT_EQ(all.size(), 16u);
  ASSERT_EQ(table.BallArrExceptWhite()->size(), 15u);
  EXPECT_EQ(table.GuideBall(), all[0]);
  // The list without the cue ball holds the same ball objects as the full one, shifted by one: its
  // front is ball 1.
  EXPECT_EQ(table.BallArrExceptWhite()->front(), all[1]);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i]->number, i);
    // Types follow the index up to 13, then stay at 14: balls 14 and 15 share a type.
    EXPECT_EQ(all[i]->type, i < 14 ? static_cast<int>(i) : 14);
    EXPECT_EQ(all[i]->radius, 11.0);
    EXPECT_EQ(all[i]->visualBall, nullptr) << "headless balls have no view";
  }
}

TEST(TableDataTest, InitBallsAgainMakesNewListsAndLeavesTheOldOnes) {
  TableData table;
  table.InitBalls();
  // Taken before the second InitBalls, to show that it builds new lists instead of clearing and
  // refilling these.
  const auto oldList = table.AllBallArr();
  const auto oldCue = table.GuideBall();
  table.InitBalls();
  EXPECT_NE(table.AllBallArr(), oldList);
  EXPECT_NE(table.GuideBall(), oldCue);
  EXPECT_EQ(oldList->size(), 16u);
  EXPECT_EQ(oldList->at(0), oldCue);
}

TEST(TableDataTest, InitBallsWithNoBallsFailsWhenTakingTheCueBall) {
  // Must come before InitBalls, which reads the count.
  BallCountGuard guard(0);
  TableData table;
  EXPECT_THROW(table.InitBalls(), std::out_of_range);
  // The exception leaves both lists in place and empty, so they can still be read.
  EXPECT_TRUE(table.AllBallArr()->empty());
  EXPECT_TRUE(table.BallArrExceptWhite()->empty());
}

TEST(LogicalBallTest, NewBallIsAtRestInPlay) {
  const LogicalBall b(11.0);
  EXPECT_EQ(b.state, LogicalBall::nSTATE_IN_PLAY);
  EXPECT_EQ(b.position->x, 0.0);
  EXPECT_FALSE(b.IsMovingOrSpinning());
  EXPECT_FALSE(b.needRender);
  EXPECT_EQ(b.rotation->n11, 1.0);
  EXPECT_EQ(LogicalBall::nSTATE_IN_NONE, 1);
}

TEST(LogicalBallTest, Predicates) {
  struct Case {
    double vx, vy, wx, wy, wz;
    bool moving, spinning;
  };
  // Negative zeros equal zero, so that ball is at rest. A speed of 1e-300 still counts as moving:
  // there is no tolerance, and a test on the squared speed would underflow to zero and miss it.
  for (const auto& c : {Case{0, 0, 0, 0, 5, false, true}, Case{-0.0, -0.0, -0.0, 0, -0.0, false, false},
                        Case{1e-300, 0, 0, 0, 0, true, false}, Case{0, -2, 0, 1, 0, true, true}}) {
    LogicalBall b(11.0);
    b.velocity->Reset(c.vx, c.vy);
    b.w->Reset(c.wx, c.wy, c.wz);
    EXPECT_EQ(b.IsMoving(), c.moving);
    EXPECT_EQ(b.IsSpinning(), c.spinning);
    EXPECT_EQ(b.IsMovingOrSpinning(), c.moving || c.spinning);
  }
}

TEST(LogicalBallTest, InPocketOnlyInStateThree) {
  LogicalBall b(11.0);
  b.state = 2;
  EXPECT_FALSE(b.IsInPocket());
  b.state = 3;
  EXPECT_TRUE(b.IsInPocket());
}

TEST(LogicalBallTest, InitKeepsObjectsAndPocketNumber) {
  LogicalBall b(11.0);
  const auto position = b.position;
  b.position->Reset(5, 6);
  b.velocity->Reset(1, 1);
  b.state = 2;
  b.pocketNum = 4;
  b.number = 7;
  b.rotation->n12 = 0.5;
  // Init resets position, velocity, state and rotation inside the existing objects, but leaves the
  // ball's number and pocketNum as they were.
  b.Init();
  EXPECT_EQ(b.position, position) << "a new object replaced the one scripts hold";
  EXPECT_EQ(b.position->x, 0.0);
  EXPECT_EQ(b.state, 1);
  EXPECT_EQ(b.pocketNum, 4);
  EXPECT_EQ(b.number, 7u);
  EXPECT_EQ(b.rotation->n12, 0.0);
  EXPECT_FALSE(b.IsMovingOrSpinning());
}

TEST(LogicalBallTest, RotateTurnsAboutTheSpinAxis) {
  LogicalBall b(11.0);
  b.w->Reset(0, 0, 2.0);
  b.Rotate(0.25);
  Matrix3D expected;
  // The spin's direction is the axis and its length times the time is the angle: 2.0 * 0.25 = 0.5
  // radians about z.
  expected.RotationMatrix(Number3D(0, 0, 1), 0.5);
  EXPECT_EQ(b.rotation->n11, expected.n11);
  EXPECT_EQ(b.rotation->n21, expected.n21);
  EXPECT_EQ(b.rotation->n33, 1.0);
  EXPECT_EQ(b.w->z, 2.0) << "spin unchanged";

  LogicalBall still(11.0);
  // Starts from a turned matrix, so a reset to the identity would show. With zero spin there is no
  // axis to normalise, and a NaN would fail the comparisons too.
  still.rotation->RotationMatrix(Number3D(1, 0, 0), 0.7);
  const Matrix3D before = *still.rotation;
  still.Rotate(0.015);
  EXPECT_EQ(still.rotation->n22, before.n22);
  EXPECT_EQ(still.rotation->n23, before.n23);
}

TEST(LogicalBallTest, MoveAndStop) {
  LogicalBall b(11.0);
  b.position->Reset(1, 2);
  b.velocity->Reset(10, -20);
  b.w->Reset(1, 2, 3);
  // Position advances by velocity times time: 1 + 10 * 0.5 = 6 and 2 - 20 * 0.5 = -8, both exact
  // in doubles.
  b.Move(0.5);
  EXPECT_EQ(b.position->x, 6.0);
  EXPECT_EQ(b.position->y, -8.0);
  const auto velocity = b.velocity;
  b.StopMoving();
  // Stopping zeroes the velocity in place, so a holder of the old pointer sees the ball stop.
  EXPECT_EQ(b.velocity, velocity);
  EXPECT_FALSE(b.IsMovingOrSpinning());
}

}  // namespace
