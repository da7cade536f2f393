// One RunBallCollision never loops for ever: the set-ups whose step makes no
// progress end by the rule at the pass bound within a few calls, and the
// longest step known to finish keeps every bit of the engine without a bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
using billiards_test::Hex;
using billiards_test::Json;
using billiards_test::ShotTable;

int Passes(const CollisionEngine& engine) { return CollisionEngineTestAccess::LastPassCount(engine); }

// A long-step file: its input in orv-sim's form (plain JSON numbers), read
// exactly, and its expected result in hex doubles.
struct LongStep {
  rapidjson::Document doc;
  std::unique_ptr<ShotTable> shot;

  explicit LongStep(const std::string& name) {
    const std::string text = orv::test::ReadFile(billiards_test::DataPath("long-steps/" + name + ".json"));
    doc.Parse<rapidjson::kParseNumbersAsStringsFlag>(text.c_str(), text.size());
    const Json& balls = input()["balls"];
    shot = std::make_unique<ShotTable>(static_cast<int>(balls.Size()));
    for (rapidjson::SizeType i = 0; i < balls.Size(); ++i) {
      const Json& b = balls[i];
      LogicalBall& ball = shot->ball(i);
      ball.position->Reset(Num(b["x"]), Num(b["y"]));
      ball.velocity->Reset(Num(b["vx"]), Num(b["vy"]));
      ball.w->Reset(Num(b["w"]["x"]), Num(b["w"]["y"]), Num(b["w"]["z"]));
      ball.radius = Num(b["radius"]);
      ball.state = std::atoi(b["state"].GetString());
      ball.pocketNum = std::atoi(b["pocketNum"].GetString());
      ball.type = std::atoi(b["type"].GetString());
      if (b.HasMember("rotation")) {
        Matrix3D& r = *ball.rotation;
        double* cells[9] = {&r.n11, &r.n12, &r.n13, &r.n21, &r.n22, &r.n23, &r.n31, &r.n32, &r.n33};
        for (rapidjson::SizeType k = 0; k < 9; ++k) *cells[k] = Num(b["rotation"][k]);
      }
    }
    shot->engine.firstCollistionBall = std::atoi(input()["firstCollistionBall"].GetString());
  }
  static double Num(const Json& v) { return std::strtod(v.GetString(), nullptr); }
  const Json& input() const { return doc["input"]; }
  double step() const { return Num(input()["time"]); }
};

struct Played {
  int calls = 0;
  std::string returns;
  int mostPasses = 0;
  int boundCall = 0;  // the first call that reached the bound, 1-based; 0 for none
};

Played Play(ShotTable& shot, double step, int maxCalls) {
  Played p;
  while (p.calls < maxCalls) {
    const bool more = shot.engine.RunBallCollision(step);
    ++p.calls;
    p.returns += more ? '1' : '0';
    p.mostPasses = std::max(p.mostPasses, Passes(shot.engine));
    if (p.boundCall == 0 && Passes(shot.engine) == CollisionEngine::MAX_PASSES_PER_CALL) p.boundCall = p.calls;
    if (!more) break;
  }
  return p;
}

TEST(PassBoundTest, TheLongestFiniteStepKeepsTheBitsOfTheEngineWithoutABound) {
  LongStep fixture("finite_64162_passes");
  const Played played = Play(*fixture.shot, fixture.step(), 20000);
  const Json& expected = fixture.doc["expected"];
  EXPECT_EQ(played.calls, std::atoi(expected["calls"].GetString()));
  EXPECT_EQ(played.returns, expected["returns"].GetString());
  EXPECT_EQ(played.mostPasses, std::atoi(expected["maxPassesInOneCall"].GetString()));
  EXPECT_EQ(fixture.shot->engine.firstCollistionBall, std::atoi(expected["firstCollistionBall"].GetString()));
  const Json& balls = expected["balls"];
  ASSERT_EQ(balls.Size(), fixture.shot->size());
  for (rapidjson::SizeType i = 0; i < balls.Size(); ++i) {
    SCOPED_TRACE("ball " + std::to_string(i));
    const Json& e = balls[i];
    const LogicalBall& b = fixture.shot->ball(i);
    EXPECT_EQ(b.state, std::atoi(e["state"].GetString()));
    EXPECT_EQ(b.pocketNum, std::atoi(e["pocketNum"].GetString()));
    EXPECT_PRED_FORMAT2(billiards_test::BitsEqual, b.position->x, Hex(e["x"]));
    EXPECT_PRED_FORMAT2(billiards_test::BitsEqual, b.position->y, Hex(e["y"]));
    EXPECT_PRED_FORMAT2(billiards_test::BitsEqual, b.velocity->x, Hex(e["vx"]));
    EXPECT_PRED_FORMAT2(billiards_test::BitsEqual, b.velocity->y, Hex(e["vy"]));
    EXPECT_PRED_FORMAT2(billiards_test::Vec3Equal, *b.w, e["w"]);
    EXPECT_PRED_FORMAT2(billiards_test::MatEqual, *b.rotation, e["rotation"]);
  }
}

// What a stalled set-up must come to: the call at the bound settles the balls
// of the repeating contact by the stated rule and says so in one line, and
// the shot then ends within a few calls.
struct Stalled {
  const char* name;
  void (*lay)(ShotTable&);
  int ballCount;
  double step;
  int boundCall;
  const char* settled;  // the rule's part of the error line
  int callsAfter;       // the most calls after the bound call: the other balls may still be rolling
};

void LayJawFixture(ShotTable& shot) {
  LongStep fixture("endless_jaw_pull_never_ends");
  shot.ball(0) = fixture.shot->ball(0);
}

void LayTreadmillFixture(ShotTable& shot) {
  LongStep fixture("endless_snap_treadmill_a");
  for (std::size_t i = 0; i < 2; ++i) shot.ball(i) = fixture.shot->ball(i);
}

const Stalled kStalled[] = {
    // A slow ball in the mouth of pocket 4, held against the jaw by the pull:
    // the literal engine never ends the first step.
    {"jaw_pull", LayJawFixture, 1, 0.015, 1, "ball 0 captured by pocket 4", 2},
    // Two balls touching exactly: their contact time rounds up to MIN every pass.
    {"treadmill", LayTreadmillFixture, 2, 0.006294368069575734, 1, "ball 0 brought to rest, ball 1 brought to rest", 2},
    // Two set-ups of the random sweep whose cue ball runs into a pocket's mouth.
    {"sweep_4927", [](ShotTable& s) { billiards_test::LayRandomSetup(s, 4927); }, 16, 0.015, 239, "captured by pocket",
     400},
    {"sweep_10571", [](ShotTable& s) { billiards_test::LayRandomSetup(s, 10571); }, 16, 0.015, 431,
     "captured by pocket", 400},
    // Both balls carry number 0: the contact found is resolved on ball 0
    // against itself, so ball 0 stays wound back to the touch pass after pass.
    {"misnumbered",
     [](ShotTable& s) {
       s.ball(1).number = 0;
       s.ball(0).velocity->Reset(100.0, 0.0);
       s.ball(1).position->Reset(20.0, 0.0);
     },
     2, 0.015, 1, "ball 0 brought to rest", 2},
};

class StalledStepTest : public ::testing::TestWithParam<Stalled> {};

TEST_P(StalledStepTest, TheCallAtTheBoundSettlesTheContactAndTheShotEnds) {
  const Stalled& c = GetParam();
  orv::test::LogCapture log;
  ShotTable shot(c.ballCount);
  c.lay(shot);
  // Debug and sanitizer builds stop at the broken invariant instead; release
  // builds resolve the contacts by number, as documented.
  if (ORV_DEBUG_CHECKS && std::string_view(c.name) == "misnumbered") {
    EXPECT_DEATH(shot.engine.RunBallCollision(c.step), "invariant broken: ball i has number i");
    return;
  }
  const Played played = Play(shot, c.step, c.boundCall + 1000);
  EXPECT_EQ(played.boundCall, c.boundCall);
  EXPECT_LE(played.calls, c.boundCall + c.callsAfter) << played.returns;
  EXPECT_EQ(played.returns.back(), '0');
  const auto errors = log.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("[CollisionEngine]:RunBallCollision time[", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("passes[1000000] remaining["), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(c.settled), std::string::npos) << errors[0];
  for (std::size_t i = 0; i < shot.size(); ++i) EXPECT_FALSE(shot.ball(i).IsMovingOrSpinning()) << "ball " << i;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StalledStepTest, ::testing::ValuesIn(kStalled),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PassBoundTest, ABallCapturedAtTheBoundIsInItsPocketAndStaysThere) {
  ShotTable shot(1);
  LayJawFixture(shot);
  EXPECT_TRUE(shot.engine.RunBallCollision(0.015));
  EXPECT_EQ(Passes(shot.engine), CollisionEngine::MAX_PASSES_PER_CALL);
  EXPECT_EQ(shot.ball(0).state, LogicalBall::nSTATE_IN_POCKET);
  EXPECT_EQ(shot.ball(0).pocketNum, 4);
  const Number2D at = *shot.ball(0).position;
  EXPECT_FALSE(shot.engine.RunBallCollision(0.015));
  EXPECT_EQ(shot.ball(0).position->x, at.x);
  EXPECT_EQ(shot.ball(0).position->y, at.y);
}

TEST(PassBoundTest, AHostsAbortCheckEndsALongCallAndIsNotAskedInShortOnes) {
  int asked = 0;
  ShotTable stuck(1);
  LayJawFixture(stuck);
  stuck.engine.SetAbortCheck([&] { return ++asked == 2; });
  EXPECT_THROW(stuck.engine.RunBallCollision(0.015), StepAborted);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Passes(stuck.engine), 2 * CollisionEngine::ABORT_CHECK_PASSES);

  asked = 0;
  ShotTable shot(16);
  billiards_test::LayRandomBreak(shot, 5);
  shot.engine.SetAbortCheck([&] { return ++asked > 0; });
  EXPECT_LT(shot.RunToRest(), 20000);
  EXPECT_EQ(asked, 0);
}

// The most passes any call of a real shot needs, over the reference shots and
// a few hundred random breaks, stays four orders of magnitude below the bound.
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
    most = std::max(most, Play(shot, 0.015, 20000).mostPasses);
  }
  RecordProperty("most_passes_per_call", most);
  EXPECT_GT(most, 1);
  EXPECT_LE(most * 10000, CollisionEngine::MAX_PASSES_PER_CALL) << "most passes " << most;
}

}  // namespace
