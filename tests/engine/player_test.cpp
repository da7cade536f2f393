/*
 * Tests the Player's clocks, its fixed-step count and the ways it ends. Each frame moves time on
 * by a simulated step taken from the frame rate, so results do not depend on how fast the test
 * runs. Time and the quit request are shared by the whole engine, which is why tests that need a
 * fresh start halfway call ResetEngine and then build new objects and a new Player.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/application.h"
#include "engine/engine_reset.h"
#include "engine/player.h"
#include "engine/scene_manager.h"
#include "engine/time.h"
#include "engine_fixture.h"

namespace orv::test {
namespace {

using engine::GameObject;
using engine::Player;
using engine::PlayerOptions;
using engine::Time;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatEq;

class PlayerTest : public EngineTest {};

class FixedCounter : public engine::Behaviour {
 public:
  int fixed_steps = 0;
  // Starts at a value that no time step can have, so a FixedUpdate that never ran is noticed.
  float delta_in_fixed = -1.0f;
  bool saw_fixed_flag = false;

 protected:
  void FixedUpdate() override {
    ++fixed_steps;
    // Inside a fixed step deltaTime reads as the fixed step's length, not the frame's; the clock
    // test below relies on that.
    delta_in_fixed = Time::deltaTime();
    saw_fixed_flag = Time::inFixedTimeStep();
  }
};

struct FixedStepCase {
  double fps;
  float fixed_delta;
  std::vector<int> steps_per_frame;
};

// Time left over from a frame carries into the next. At 60 frames a second a frame adds 0.0167 s:
// none is due in frame 1, then one a frame while the remainder shrinks from 0.0133 to 0, and none
// in frame 7. At 2 frames a second the clamped 0.333 s gives 16 steps and leaves 0.0133 s, so the
// next frame gives 17.
TEST_F(PlayerTest, FixedStepsPerFrameFollowTheAccumulator) {
  const std::vector<FixedStepCase> cases = {
      {50.0, 0.02f, {1, 1, 1, 1, 1}}, {100.0, 0.02f, {0, 1, 0, 1, 0, 1}},
      {25.0, 0.02f, {2, 2, 2}},       {60.0, 0.02f, {0, 1, 1, 1, 1, 1, 0}},
      {2.0, 0.02f, {16, 17}},  // half-second frames are clamped to a third of a second
  };
  for (const auto& c : cases) {
    // Without a reset, leftover time and counters from one rate would shift the step counts of the
    // next.
    engine::ResetEngine();
    Time::SetFixedDeltaTime(c.fixed_delta);
    auto counter = GameObject::Create()->AddComponent<FixedCounter>();
    Player player(PlayerOptions{.fps = c.fps});
    player.RunFrame();  // Start runs in this frame, before its fixed steps
    std::vector<int> seen{counter->fixed_steps};
    for (std::size_t i = 1; i < c.steps_per_frame.size(); ++i) {
      int before = counter->fixed_steps;
      player.RunFrame();
      seen.push_back(counter->fixed_steps - before);
    }
    EXPECT_THAT(seen, ElementsAreArray(c.steps_per_frame)) << "fps " << c.fps;
  }
}

// Three frames of 0.02 s give 0.06 s. At half speed two more add 0.01 s each to the scaled clock,
// making 0.08, but 0.02 s each to the unscaled one, making 0.1. The fixed steps follow scaled
// time: three, plus one for the last two frames.
TEST_F(PlayerTest, ClocksAdvanceBySimulatedFrameSteps) {
  auto counter = GameObject::Create()->AddComponent<FixedCounter>();
  EXPECT_EQ(Time::frameCount(), 0);
  Player player(PlayerOptions{.fps = 50.0});
  player.RunFrames(3);
  EXPECT_EQ(Time::frameCount(), 3);
  EXPECT_THAT(Time::deltaTime(), FloatEq(0.02f));
  EXPECT_THAT(Time::time(), FloatEq(0.06f));
  EXPECT_THAT(Time::fixedTime(), FloatEq(0.06f));
  EXPECT_THAT(counter->delta_in_fixed, FloatEq(Time::fixedDeltaTime()));
  EXPECT_TRUE(counter->saw_fixed_flag);
  EXPECT_FALSE(Time::inFixedTimeStep());

  Time::SetTimeScale(0.5f);
  player.RunFrames(2);
  EXPECT_THAT(Time::deltaTime(), FloatEq(0.01f));
  EXPECT_THAT(Time::unscaledDeltaTime(), FloatEq(0.02f));
  EXPECT_THAT(Time::time(), FloatEq(0.08f));
  EXPECT_THAT(Time::unscaledTime(), FloatEq(0.1f));
  EXPECT_EQ(counter->fixed_steps, 4) << "half speed: one fixed step every other frame";
}

// Every behaviour hears of the quit before the first object is destroyed. The kept object received
// its quit call first but is destroyed last, after the scene's own objects.
TEST_F(PlayerTest, QuitSendsOnApplicationQuitThenDestroysEverything) {
  auto journal = MakeJournal();
  auto keeper = GameObject::Create("keeper");
  keeper->AddComponent<Recorder>(journal, "keeper");
  engine::DontDestroyOnLoad(*keeper);
  auto plain = GameObject::Create("plain");
  plain->AddComponent<Recorder>(journal, "plain");
  Player player;
  player.RunFrame();
  journal->clear();

  player.Quit();
  EXPECT_THAT(*journal, ElementsAre("keeper:Quit", "plain:Quit", "plain:OnDestroy", "keeper:OnDestroy"));
  EXPECT_TRUE(engine::IsNull(keeper));
  EXPECT_TRUE(engine::IsNull(plain));
  EXPECT_TRUE(player.hasQuit());

  journal->clear();
  // Once it has quit, the player ignores a second Quit, further frames and pause messages.
  player.Quit();
  player.RunFrame();
  player.SendApplicationPause(true);
  EXPECT_TRUE(journal->empty());
}

// The request is made in the Update of frame 3. Run returns the number of frames it ran, 3 out of
// a possible 100, and performs the quit itself, as the final OnDestroy shows.
TEST_F(PlayerTest, RunStopsWhenTheAppAsksToQuit) {
  auto journal = MakeJournal();
  auto rec = GameObject::Create("r")->AddComponent<Recorder>(journal, "r");
  rec->on_update = [] {
    if (Time::frameCount() == 3) engine::Application::Quit(4);
  };
  Player player;
  EXPECT_EQ(player.Run(100), 3);
  EXPECT_TRUE(player.hasQuit());
  EXPECT_EQ(engine::Application::QuitExitCode(), 4);
  EXPECT_EQ(journal->back(), "r:OnDestroy");

  engine::ResetEngine();
  EXPECT_FALSE(engine::Application::QuitRequested());
  Player bounded;
  // Reaching the frame limit ends Run but does not quit the player.
  EXPECT_EQ(bounded.Run(5), 5);
  EXPECT_FALSE(bounded.hasQuit());
}

}  // namespace
}  // namespace orv::test
