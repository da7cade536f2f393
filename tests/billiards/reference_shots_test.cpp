// Replays the reference shots through RunBallCollision and compares every
// recorded figure bit for bit.
#include <gtest/gtest.h>

#include <vector>

#include "billiards/Collision.h"
#include "billiards/CollisionEngine.h"
#include "billiards/TableData.h"
#include "engine_access.h"
#include "reference_cases.h"

namespace {

using namespace Billiards;
using namespace billiards_test;

// One recorded shot, loaded and ready to run. The engine is given the same ball list that the
// tests read afterwards, and doc must live as long as the Json references handed out by replay()
// and expected().
struct Shot {
  rapidjson::Document doc;
  TableData table;
  std::shared_ptr<LogicalBallList> balls = std::make_shared<LogicalBallList>();
  CollisionEngine engine;

  explicit Shot(const std::string& name) : doc(LoadJson(DataPath("reference/" + name + ".json"))) {
    const Json& setup = doc["setup"]["balls"];
    // The balls keep their recorded order, since checkpoints, captures and final states refer to
    // them by list position.
    for (rapidjson::SizeType i = 0; i < setup.Size(); ++i) {
      const Json& b = setup[i];
      auto ball = std::make_shared<LogicalBall>(Hex(b["radius"]));
      ball->number = b["number"].GetUint();
      ball->type = b["type"].GetInt();
      ball->state = b["state"].GetInt();
      ball->pocketNum = b["pocketNum"].GetInt();
      *ball->position = Vec2(b["position"]);
      *ball->velocity = Vec2(b["velocity"]);
      *ball->w = Vec3(b["w"]);
      balls->push_back(ball);
    }
    // Init comes after the list is filled, so the engine is set up with every ball in place.
    engine.Init(balls, table.PocketPoints(), table.Vertexs());
    // The start value comes from the recording, because the replay test compares this field with
    // the recorded one at the end.
    engine.firstCollistionBall = replay()["first_collision_ball_initial"].GetInt();
  }
  const Json& replay() const { return doc["replay"]; }
  const Json& expected() const { return doc["expected"]; }
  // Stored as a hex float, so the engine gets exactly the recorded step.
  double step() const { return Hex(replay()["time_step"]); }
  int maxCalls() const { return replay()["max_calls"].GetInt(); }
};

class ReferenceShotTest : public ::testing::TestWithParam<const char*> {};

// Each row holds seven doubles followed by the integer state in column 7. The ASSERTs leave only
// this helper, so the caller has to test HasFatalFailure itself.
void ExpectCheckpoint(const LogicalBallList& balls, const Json& checkpoint) {
  const Json& expected = checkpoint["balls"];
  ASSERT_EQ(expected.Size(), balls.size());
  for (rapidjson::SizeType i = 0; i < expected.Size(); ++i) {
    const LogicalBall& b = *balls[i];
    const double actual[7] = {b.position->x, b.position->y, b.velocity->x, b.velocity->y, b.w->x, b.w->y, b.w->z};
    for (rapidjson::SizeType k = 0; k < 7; ++k)
      ASSERT_PRED_FORMAT2(BitsEqual, actual[k], Hex(expected[i][k])) << "ball " << i << " field " << k;
    ASSERT_EQ(b.state, expected[i][7].GetInt()) << "ball " << i;
  }
}

// Runs the engine until it reports that nothing more is to be done or the call limit is reached,
// collecting return values, pass counts and captures on the way to compare with the recording.
TEST_P(ReferenceShotTest, RunBallCollisionReproducesEveryFigure) {
  Shot shot(GetParam());
  const Json& expected = shot.expected();
  const Json& checkpoints = expected["checkpoints"];
  rapidjson::SizeType nextCheckpoint = 0;

  // One character per call: two calls that return true and a last one that returns false give
  // "110".
  std::string returns;
  std::vector<std::array<int, 3>> captures;
  int passes = 0;
  int calls = 0;
  while (calls < shot.maxCalls()) {
    // The states before the call are kept so that a capture is counted only when a ball changes to
    // state 2. A ball that was in state 2 already adds nothing.
    std::vector<int> before;
    for (const auto& b : *shot.balls) before.push_back(b->state);
    const bool more = shot.engine.RunBallCollision(shot.step());
    passes += CollisionEngineTestAccess::LastPassCount(shot.engine);
    for (std::size_t i = 0; i < shot.balls->size(); ++i) {
      const auto& b = *shot.balls->at(i);
      // calls is not yet incremented here, so captures carry a zero-based call index.
      if (before[i] != 2 && b.state == 2) captures.push_back({static_cast<int>(i), b.pocketNum, calls});
    }
    // Checkpoints count finished calls, so the increment must come between the capture scan and
    // the checkpoint test: a capture in the first call has step 0, while a checkpoint after it has
    // after_calls 1.
    ++calls;
    returns += more ? '1' : '0';
    // Only the next checkpoint is looked at, so the list must be in ascending order. One that is
    // passed over stays pending and fails the count after the loop.
    if (nextCheckpoint < checkpoints.Size() && checkpoints[nextCheckpoint]["after_calls"].GetInt() == calls) {
      SCOPED_TRACE("checkpoint after call " + std::to_string(calls));
      ExpectCheckpoint(*shot.balls, checkpoints[nextCheckpoint]);
      if (HasFatalFailure()) return;
      ++nextCheckpoint;
    }
    // Leaves only after the final call has been counted, recorded as '0' and compared with its
    // checkpoint.
    if (!more) break;
  }

  EXPECT_EQ(nextCheckpoint, checkpoints.Size());
  EXPECT_EQ(calls, expected["calls"].GetInt());
  EXPECT_EQ(returns, expected["returns"].GetString());
  EXPECT_EQ(passes, expected["passes_total"].GetInt());
  EXPECT_EQ(shot.engine.firstCollistionBall, expected["first_collision_ball"].GetInt());
  const Json& expectedCaptures = expected["captures"];
  // Fatal, because the loop below indexes both lists by the same position.
  ASSERT_EQ(captures.size(), expectedCaptures.Size());
  for (rapidjson::SizeType i = 0; i < expectedCaptures.Size(); ++i) {
    EXPECT_EQ(captures[i][0], expectedCaptures[i]["ball"].GetInt());
    EXPECT_EQ(captures[i][1], expectedCaptures[i]["pocket"].GetInt());
    EXPECT_EQ(captures[i][2], expectedCaptures[i]["step"].GetInt());
  }
  const Json& finalBalls = expected["balls"];
  ASSERT_EQ(finalBalls.Size(), shot.balls->size());
  for (rapidjson::SizeType i = 0; i < finalBalls.Size(); ++i) {
    SCOPED_TRACE("ball " + std::to_string(i));
    EXPECT_PRED_FORMAT2(BallEqual, *shot.balls->at(i), finalBalls[i]);
  }
}

// The same shot driven pass by pass through the engine's public operations,
// the way a script could: the events resolved, in order, must be the recorded
// ones, and the end state the one RunBallCollision reaches.
TEST_P(ReferenceShotTest, PublicOperationsResolveTheRecordedEvents) {
  Shot shot(GetParam());
  const Json& expectedEvents = shot.expected()["events"];
  rapidjson::SizeType nextEvent = 0;
  const double step = shot.step();
  const int calls = shot.expected()["calls"].GetInt();
  // The number of calls is taken from the recording, as this loop has no return value from
  // RunBallCollision to stop on.
  for (int call = 0; call < calls; ++call) {
    // RunBallCollision is bypassed here, so the ball count is set directly before each call's
    // passes.
    CollisionEngineTestAccess::SetBallCount(shot.engine, static_cast<int>(shot.balls->size()));
    double remaining = step;
    // Splits the step at its collisions. With 1.0 remaining and a first event at 0.25, the balls
    // move by 0.25 and the next pass searches the remaining 0.75. A remainder no greater than MIN
    // is dropped.
    for (int pass = 0; remaining > Collision::MIN; ++pass) {
      const auto events = shot.engine.FindTableFistCollisionBall(remaining);
      // All events of a pass are resolved after one common move to the first event's time. Without
      // events the whole remainder is used up, leaving exactly 0.
      const double dt = events->empty() ? remaining : events->front()->time;
      for (const auto& b : *shot.balls) {
        // Balls in any other state, and balls neither moving nor spinning, are left where they
        // are.
        if (b->state == 1 && b->IsMovingOrSpinning()) b->Move(dt);
      }
      for (const auto& e : *events) {
        // Guards the index on the next line when the engine finds more events than were recorded.
        ASSERT_LT(nextEvent, expectedEvents.Size()) << "an event more than recorded in call " << call;
        const Json& x = expectedEvents[nextEvent++];
        SCOPED_TRACE("event " + std::to_string(nextEvent - 1));
        // A recorded event is a row of call, pass, ballA, ballB, time, x and y.
        EXPECT_EQ(call, x[0].GetInt());
        EXPECT_EQ(pass, x[1].GetInt());
        EXPECT_EQ(e->ballA, x[2].GetInt());
        EXPECT_EQ(e->ballB, x[3].GetInt());
        EXPECT_PRED_FORMAT2(BitsEqual, e->time, Hex(x[4]));
        EXPECT_PRED_FORMAT2(BitsEqual, e->x, Hex(x[5]));
        EXPECT_PRED_FORMAT2(BitsEqual, e->y, Hex(x[6]));
        // The checks above are non-fatal so that all differing fields of one event are shown; then
        // the test stops, as later events would follow from a wrong state.
        if (HasFailure()) return;
        // Resolved only after the comparison and after the balls have moved to the time of
        // contact.
        shot.engine.TurnCollision(*e);
      }
      remaining = remaining - dt;
    }
    // Runs once per call with the full step, after all passes, and not once per pass with dt.
    shot.engine.UpdateAllVelocity(step);
  }
  // Catches the opposite case to the check in the loop: fewer events than recorded.
  EXPECT_EQ(nextEvent, expectedEvents.Size());
  const Json& finalBalls = shot.expected()["balls"];
  for (rapidjson::SizeType i = 0; i < finalBalls.Size(); ++i) {
    SCOPED_TRACE("ball " + std::to_string(i));
    EXPECT_PRED_FORMAT2(BallEqual, *shot.balls->at(i), finalBalls[i]);
  }
}

// Each parameter is a file name without its extension. substr(5) cuts the leading "shot_" for the
// test name, so "shot_random_seed_11" becomes "random_seed_11"; a new entry needs that prefix too.
INSTANTIATE_TEST_SUITE_P(Shots, ReferenceShotTest,
                         ::testing::Values("shot_break_1700_offset", "shot_random_many_2", "shot_random_many_33",
                                           "shot_random_many_5", "shot_random_seed_1077", "shot_random_seed_11",
                                           "shot_random_seed_3", "shot_random_seed_4096", "shot_random_seed_555",
                                           "shot_random_seed_77"),
                         [](const auto& info) { return std::string(info.param).substr(5); });

}  // namespace
