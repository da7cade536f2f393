// One RunBallCollision never loops for ever: fixtures of the two ways a step
// can stop making progress, and the measurement that puts the bound far above
// what real shots need.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "billiards/CollisionEngine.h"
#include "billiards/TableData.h"
#include "engine/debug_check.h"
#include "engine_access.h"
#include "reference_cases.h"
#include "shot_setups.h"
#include "test_support.h"

namespace {

using namespace Billiards;
using billiards_test::ShotTable;

int Passes(const CollisionEngine& engine) { return CollisionEngineTestAccess::LastPassCount(engine); }

// A slow ball inside the pull zone of pocket 4 that touches the jaw segment
// 12 -> 13 exactly: every search finds that contact at time -0, the bounce
// sends the ball away, the pull sends it back, and the time left never shrinks.
void LayBallHeldAgainstJaw(ShotTable& shot) {
  shot.ball(0).position->Reset(0x1.9b0069c93c858p+2, 0x1.95f8028509212p+7);
  shot.ball(0).velocity->Reset(-0x1.650625c9e5835p+2, 0x1.037bc40890a2ep+2);
}

TEST(PassBoundTest, BallHeldAgainstAJawEndsTheStepWithAnError) {
  orv::test::LogCapture log;
  ShotTable shot(1);
  LayBallHeldAgainstJaw(shot);
  EXPECT_TRUE(shot.engine.RunBallCollision(0.015));
  EXPECT_EQ(Passes(shot.engine), CollisionEngine::MAX_PASSES_PER_CALL);
  const auto errors = log.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("[CollisionEngine]:RunBallCollision time[0.015] passes[10000] remaining[", 0), 0u)
      << errors[0];
  EXPECT_NE(errors[0].find("error["), std::string::npos);
  // The step still ended with friction and rotation; the ball stays in play.
  EXPECT_EQ(shot.ball(0).state, 1);
}

TEST(PassBoundTest, TheSameBallOneCallEarlierStepsNormally) {
  // The first search of the fixture is fine: the touch itself comes from the pull.
  ShotTable shot(1);
  LayBallHeldAgainstJaw(shot);
  shot.engine.RunBallCollision(0.0);
  const auto first = shot.engine.FindTableFistCollisionBall(0.015);
  ASSERT_EQ(first->size(), 1u);
  EXPECT_GT(first->front()->time, 0.0);
  shot.engine.TurnCollision(*first->front());
}

// Debug and sanitizer builds stop at the broken invariant instead; release
// builds resolve the contacts by number, as documented.
TEST(PassBoundTest, BallsNumberedUnlikeTheirIndexEndEveryStepAndTheShotStillEnds) {
  orv::test::LogCapture log;
  ShotTable shot(2);
  // Both balls carry number 0: the contact found is resolved on ball 0 against
  // itself, so ball 0 stays wound back to the touch pass after pass.
  shot.ball(1).number = 0;
  shot.ball(0).velocity->Reset(100.0, 0.0);
  shot.ball(1).position->Reset(20.0, 0.0);
  if (ORV_DEBUG_CHECKS) {
    EXPECT_DEATH(shot.engine.RunBallCollision(0.015), "invariant broken: ball i has number i");
    return;
  }
  EXPECT_TRUE(shot.engine.RunBallCollision(0.015));
  EXPECT_EQ(Passes(shot.engine), CollisionEngine::MAX_PASSES_PER_CALL);
  EXPECT_EQ(log.Errors().size(), 1u);
  // Friction still acts at the end of every step, so the shot comes to rest.
  const int calls = shot.RunToRest(0.015, 2000);
  EXPECT_LT(calls, 2000);
  EXPECT_FALSE(shot.ball(0).IsMovingOrSpinning());
}

// The most passes any call of a real shot needs, over the reference shots and
// a few hundred random breaks, stays more than two orders of magnitude below the bound.
TEST(PassBoundTest, BoundIsFarAboveWhatRealShotsNeed) {
  int most = 0;
  for (const char* name : {"shot_break_1700_offset", "shot_random_many_2", "shot_random_many_33", "shot_random_many_5",
                           "shot_random_seed_1077", "shot_random_seed_11", "shot_random_seed_3",
                           "shot_random_seed_4096", "shot_random_seed_555", "shot_random_seed_77"}) {
    const auto doc = billiards_test::LoadJson(billiards_test::DataPath(std::string("reference/") + name + ".json"));
    const auto& setup = doc["setup"]["balls"];
    ShotTable shot(static_cast<int>(setup.Size()));
    for (rapidjson::SizeType i = 0; i < setup.Size(); ++i) {
      LogicalBall& b = shot.ball(i);
      b.state = setup[i]["state"].GetInt();
      *b.position = billiards_test::Vec2(setup[i]["position"]);
      *b.velocity = billiards_test::Vec2(setup[i]["velocity"]);
      *b.w = billiards_test::Vec3(setup[i]["w"]);
    }
    while (shot.engine.RunBallCollision(0.015)) most = std::max(most, Passes(shot.engine));
  }
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    ShotTable shot(16);
    billiards_test::LayRandomBreak(shot, seed);
    for (int call = 0; call < 20000 && shot.engine.RunBallCollision(0.015); ++call) {
      ASSERT_LT(Passes(shot.engine), CollisionEngine::MAX_PASSES_PER_CALL) << "break " << seed;
      most = std::max(most, Passes(shot.engine));
    }
  }
  RecordProperty("most_passes_per_call", most);
  EXPECT_GT(most, 1);
  EXPECT_LE(most * 100, CollisionEngine::MAX_PASSES_PER_CALL) << "most passes " << most;
}

}  // namespace
