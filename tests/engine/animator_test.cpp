// The animator's states and events: events by time, the end of a state that
// does not loop, passes of one that does, and a method that stops the
// animator while its events run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/animator.h"
#include "engine/player.h"
#include "engine_fixture.h"

namespace orv::test {
namespace {

using engine::Animator;
using engine::GameObject;
using ::testing::ElementsAre;

// Takes every message and writes it down; "Stop" also disables the animator.
class Listener : public engine::Behaviour {
  ENGINE_OBJECT_TYPE(Listener, engine::Behaviour, "Test.AnimatorListener")

 public:
  std::vector<std::string> heard;

 protected:
  bool OnMessage(std::string_view method) override {
    // Written down before the animator is disabled, so "Stop" itself appears in the list.
    heard.emplace_back(method);
    if (method == "Stop") GetComponent<Animator>()->SetEnabled(false);
    return true;
  }
};

// Animator and listener sit on the same object: the listener finds the animator through
// GetComponent, and the animator's events reach the listener as messages.
class AnimatorTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    object_ = GameObject::Create("door");
    animator_ = object_->AddComponent<Animator>();
    listener_ = object_->AddComponent<Listener>();
  }
  std::shared_ptr<GameObject> object_;
  std::shared_ptr<Animator> animator_;
  std::shared_ptr<Listener> listener_;
};

TEST_F(AnimatorTest, AStateThatDoesNotLoopSendsEachEventOnceAndStopsAtItsEnd) {
  ASSERT_TRUE(animator_->AddState("Open", 1.0f));
  // Added out of time order on purpose: events must be sent by their time. EndAnim and the clamped
  // Late share the time 1.0 and are expected in the order they were added.
  animator_->AddEvent("Open", 1.0f, "EndAnim");
  animator_->AddEvent("Open", 0.0f, "Begin");
  animator_->AddEvent("Open", 0.5f, "Half");
  animator_->AddEvent("Open", 7.0f, "Late");  // clamped to the end
  ASSERT_TRUE(animator_->Play("Open"));
  // A step of zero length still sends the event at time 0.
  animator_->Advance(0.0f);
  EXPECT_THAT(listener_->heard, ElementsAre("Begin"));
  animator_->Advance(0.4f);
  // The two steps reach 0.4 and 0.8, so Half falls in the second, and Begin is not sent again.
  animator_->Advance(0.4f);
  EXPECT_THAT(listener_->heard, ElementsAre("Begin", "Half"));
  animator_->Advance(10.0f);
  // The state has already ended, so a second long step sends nothing more.
  animator_->Advance(10.0f);
  EXPECT_THAT(listener_->heard, ElementsAre("Begin", "Half", "EndAnim", "Late"));
  EXPECT_FLOAT_EQ(animator_->GetCurrentAnimatorStateInfo().normalizedTime, 1.0f);

  // Played again, it starts over.
  animator_->Play("Open", 0.75f);
  // Starting at 0.75 leaves out the events at 0 and 0.5; just the two at the end are sent again.
  animator_->Advance(1.0f);
  EXPECT_THAT(listener_->heard, ElementsAre("Begin", "Half", "EndAnim", "Late", "EndAnim", "Late"));
}

TEST_F(AnimatorTest, ALoopingStateSendsItsEventsOnEveryPass) {
  animator_->AddState("Spin", 0.5f, true);
  animator_->AddEvent("Spin", 0.25f, "Tick");
  animator_->Play("Spin");
  animator_->Advance(1.3f);  // passes 0.25, 0.75 and 1.25
  EXPECT_THAT(listener_->heard, ElementsAre("Tick", "Tick", "Tick"));
  const auto info = animator_->GetCurrentAnimatorStateInfo();
  EXPECT_TRUE(info.IsName("Spin"));
  EXPECT_TRUE(info.loop);
  // The normalized time of a loop keeps counting whole passes: 1.3 s / 0.5 s = 2.6, two full
  // passes and 0.6 of the third.
  EXPECT_NEAR(info.normalizedTime, 2.6f, 1e-4f);
}

TEST_F(AnimatorTest, AMethodThatDisablesTheAnimatorEndsItsEventsAndItsTime) {
  animator_->AddState("Open", 1.0f);
  animator_->AddEvent("Open", 0.2f, "Stop");
  animator_->AddEvent("Open", 0.4f, "After");
  animator_->Play("Open");
  // At 4 frames per second a step is 0.25 s, so 8 frames would go well past After at 0.4 s if the
  // animator kept running.
  engine::Player player(engine::PlayerOptions{.fps = 4.0});
  player.RunFrames(8);
  EXPECT_THAT(listener_->heard, ElementsAre("Stop"));
  EXPECT_FALSE(animator_->enabled());
  // Time stopped in the frame that passed 0.2 s, a quarter second at most.
  const float stoppedAt = animator_->GetCurrentAnimatorStateInfo().normalizedTime;
  EXPECT_GE(stoppedAt, 0.2f);
  // The state is 1 s long, so normalized time equals seconds, and the bound is the event's 0.2
  // plus one step of 0.25.
  EXPECT_LE(stoppedAt, 0.45f);
}

TEST_F(AnimatorTest, BadStatesAndUnknownNamesAreRefusedWithALine) {
  // Must exist before the refused calls, as their log lines are checked at the end.
  LogCapture log;
  EXPECT_FALSE(animator_->AddState("", 1.0f));
  EXPECT_FALSE(animator_->AddState("Never", 0.0f));
  // NaN compares false with everything, so a plain "length <= 0" test would let it through.
  EXPECT_FALSE(animator_->AddState("Nan", std::nanf("")));
  EXPECT_FALSE(animator_->AddEvent("Missing", 0.0f, "X"));
  EXPECT_FALSE(animator_->Play("Missing"));
  EXPECT_FALSE(animator_->HasState("Never"));
  // With no state playing, the info must not match even the empty name.
  EXPECT_FALSE(animator_->GetCurrentAnimatorStateInfo().IsName(""));
  animator_->Advance(1.0f);
  EXPECT_TRUE(listener_->heard.empty());
  EXPECT_TRUE(log.HasSubstring("Animator.Play state[Missing] error[the animator has no such state]"));
  // Five calls were refused but four errors are expected, so at least one refusal is not logged as
  // an error.
  EXPECT_EQ(log.Errors().size(), 4u);
}

}  // namespace
}  // namespace orv::test
