// Whole shots of our own: what must hold however a shot plays out.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "reference_cases.h"
#include "shot_setups.h"

namespace {

using namespace Billiards;
using billiards_test::HashBall;
using billiards_test::kOwnShots;
using billiards_test::OwnShot;
using billiards_test::ShotTable;

// Each entry of kOwnShots supplies a ball count and a layout function, from which the
// parameterised tests build fresh tables and run them to rest. One checks the balls after each
// engine call and again at the end, the other plays the shot twice and compares the results bit
// for bit. A last plain test pins the outcome of one particular shot.
class ShotInvariantTest : public ::testing::TestWithParam<OwnShot> {};

TEST_P(ShotInvariantTest, EndsWithoutOverlapAndLeavesCapturedBallsAlone) {
  ShotTable shot(GetParam().ballCount);
  GetParam().lay(shot);
  std::vector<std::uint64_t> capturedHash(shot.size(), 0);
  std::vector<bool> captured(shot.size(), false);
  int calls = 0;
  bool more = true;
  while (more && calls < 20000) {
    more = shot.engine.RunBallCollision(0.015);
    ++calls;
    for (std::size_t i = 0; i < shot.size(); ++i) {
      const LogicalBall& b = shot.ball(i);
      // The hash is taken in the call where state 2 is first seen and compared from the next call
      // on. Seeding with 0 makes it depend on this ball alone.
      if (captured[i]) {
        ASSERT_EQ(HashBall(0, b), capturedHash[i]) << "captured ball " << i << " changed in call " << calls;
      } else if (b.state == 2) {
        captured[i] = true;
        capturedHash[i] = HashBall(0, b);
        EXPECT_GE(b.pocketNum, 0);
        EXPECT_LT(b.pocketNum, 6);
      }
    }
  }
  // Reaching the cap leaves more true, and the checks below make sense only for a finished shot.
  ASSERT_FALSE(more) << "shot did not end";
  for (std::size_t i = 0; i < shot.size(); ++i) {
    const LogicalBall& a = shot.ball(i);
    if (a.state == 1) {
      EXPECT_FALSE(a.IsMovingOrSpinning()) << "ball " << i;
    }
    for (std::size_t j = i + 1; j < shot.size(); ++j) {
      const LogicalBall& b = shot.ball(j);
      // Captured balls may lie anywhere, so only pairs in play count. The "overlapping" shot
      // starts with centres 20 apart and must end with at least 22, less the tolerance.
      if (a.state != 1 || b.state != 1) continue;
      const double dx = a.position->x - b.position->x;
      const double dy = a.position->y - b.position->y;
      EXPECT_GE(std::sqrt(dx * dx + dy * dy), a.radius + b.radius - 1e-6) << "balls " << i << " and " << j;
    }
  }
}

TEST_P(ShotInvariantTest, SameShotSameBits) {
  std::uint64_t hashes[2] = {};
  int calls[2] = {};
  for (int run = 0; run < 2; ++run) {
    // A new table for each run keeps state from the first shot out of the second.
    ShotTable shot(GetParam().ballCount);
    GetParam().lay(shot);
    calls[run] = shot.RunToRest();
    for (std::size_t i = 0; i < shot.size(); ++i) hashes[run] = HashBall(hashes[run], shot.ball(i));
  }
  EXPECT_EQ(calls[0], calls[1]);
  EXPECT_EQ(hashes[0], hashes[1]);
}

INSTANTIATE_TEST_SUITE_P(OwnShots, ShotInvariantTest, ::testing::ValuesIn(kOwnShots),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShotInvariantTest, PocketCaptureShotCapturesTheCueBall) {
  ShotTable shot(3);
  // Picks "pocket_capture" by its position, so inserting or reordering entries before it changes
  // which shot runs here.
  kOwnShots[2].lay(shot);
  shot.RunToRest();
  EXPECT_EQ(shot.ball(0).state, 2);
  EXPECT_EQ(shot.ball(0).pocketNum, 3);
}

}  // namespace
