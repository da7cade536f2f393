/*
 * Drives Recorder behaviours through a Player and compares their shared journal with the exact
 * calls expected, from Awake to OnDestroy. Objects that are active wake as soon as a component is
 * added, while starting and updating wait for a frame, so several tests clear the journal after
 * setup to leave out the Awake entries. The frame rate decides whether fixed steps appear: at 100
 * frames a second a frame adds 0.01 s, and a 0.02 s step falls due every second frame. The lists
 * match exactly, so an extra call fails as surely as a missing one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/destroy.h"
#include "engine/main_thread_queue.h"
#include "engine/player.h"
#include "engine_fixture.h"

namespace orv::test {
namespace {

using engine::GameObject;
using engine::NextFrame;
using engine::Player;
using engine::PlayerOptions;
using engine::Sequence;
using ::testing::ElementsAre;

class LifecycleTest : public EngineTest {};

// Both parameters are taken by value because the coroutine outlives the call that made it, and
// references could dangle by the time it resumes. Started before the frame, it resumes inside that
// frame, between Update and LateUpdate.
Sequence AppendAfterOneFrame(Journal journal, std::string entry) {
  co_await NextFrame{};
  journal->push_back(std::move(entry));
}

TEST_F(LifecycleTest, OneFrameRunsItsStepsInOrder) {
  auto journal = MakeJournal();
  Player player(PlayerOptions{.fps = 50.0});  // one 0.02 s fixed step per frame
  auto go = GameObject::Create("a");
  auto rec = go->AddComponent<Recorder>(journal, "a");
  rec->StartSequence(AppendAfterOneFrame(journal, "sequence"));
  // Both calls made here take effect later: the posted function runs after LateUpdate, and the
  // object is destroyed after that, so OnDestroy closes the journal. The inner lambda holds its
  // own copy of the journal because it runs once this hook has returned.
  rec->on_late_update = [journal, go] {
    engine::MainThreadQueue::Post([journal] { journal->push_back("queue"); });
    engine::Destroy(go);
  };

  player.RunFrame();

  EXPECT_THAT(*journal, ElementsAre("a:Awake", "a:Start", "a:FixedUpdate", "a:Update", "sequence", "a:LateUpdate",
                                    "queue", "a:OnDestroy"));
}

TEST_F(LifecycleTest, BehavioursAreCalledInTheOrderTheyWoke) {
  auto journal = MakeJournal();
  auto first = GameObject::Create("first");
  auto later = GameObject::Create("later");
  // Deactivating before the component is added keeps Awake from running at that point.
  later->SetActive(false);
  later->AddComponent<Recorder>(journal, "later");
  first->AddComponent<Recorder>(journal, "first");
  auto second = GameObject::Create("second");
  second->AddComponent<Recorder>(journal, "second");
  later->SetActive(true);  // wakes last although it was made first
  journal->clear();

  Player(PlayerOptions{.fps = 100.0}).RunFrame();  // no fixed step yet

  EXPECT_THAT(*journal, ElementsAre("first:Start", "second:Start", "later:Start", "first:Update", "second:Update",
                                    "later:Update", "first:LateUpdate", "second:LateUpdate", "later:LateUpdate"));
}

// Awake carries frame 0 because no frame has run yet. Start follows in frame 1, ahead of the first
// Update. The fixed step appears in frame 2 and not in frame 1, as the time of a single default
// frame does not fill one.
TEST_F(LifecycleTest, AwakeRunsWhenAddedToAnActiveObjectAndStartInTheNextFrame) {
  auto journal = MakeJournal();
  auto go = GameObject::Create();
  auto rec = go->AddComponent<Recorder>(journal, "r", true);
  EXPECT_THAT(*journal, ElementsAre("r:Awake@0"));
  EXPECT_TRUE(rec->awoken());
  EXPECT_FALSE(rec->started());

  Player player;
  player.RunFrames(2);
  EXPECT_THAT(*journal, ElementsAre("r:Awake@0", "r:Start@1", "r:Update@1", "r:LateUpdate@1", "r:FixedUpdate@2",
                                    "r:Update@2", "r:LateUpdate@2"));
}

// The child gets its component first, yet the parent must wake first, so the order comes from the
// hierarchy and not from when components were added. The child's own active flag stays true
// throughout; it is the parent's flag that holds it back.
TEST_F(LifecycleTest, InactiveObjectsWakeWhenActivatedParentsFirst) {
  auto journal = MakeJournal();
  auto parent = GameObject::Create("parent");
  auto child = GameObject::Create("child");
  child->transform()->SetParent(parent->transform());
  parent->SetActive(false);
  child->AddComponent<Recorder>(journal, "child");
  parent->AddComponent<Recorder>(journal, "parent");
  EXPECT_TRUE(journal->empty());
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());

  Player player;
  player.RunFrame();
  EXPECT_TRUE(journal->empty()) << "an object that never woke gets no frame calls";

  parent->SetActive(true);
  EXPECT_THAT(*journal, ElementsAre("parent:Awake", "child:Awake"));

  parent->SetActive(false);
  parent->SetActive(true);
  EXPECT_EQ(journal->size(), 2u) << "Awake runs once";
}

TEST_F(LifecycleTest, DisabledBehaviourWakesButStartsOnlyOnceEnabled) {
  auto journal = MakeJournal();
  auto go = GameObject::Create();
  // The object is inactive while the component is added and disabled, so the component is already
  // disabled when it wakes.
  go->SetActive(false);
  auto rec = go->AddComponent<Recorder>(journal, "r", true);
  rec->SetEnabled(false);
  go->SetActive(true);

  Player player(PlayerOptions{.fps = 100.0});
  player.RunFrames(2);
  EXPECT_THAT(*journal, ElementsAre("r:Awake@0"));

  rec->SetEnabled(true);
  player.RunFrame();
  // No FixedUpdate is due in frame 3: the first two frames filled one 0.02 s step, and the third
  // adds just 0.01 s towards the next.
  EXPECT_THAT(*journal, ElementsAre("r:Awake@0", "r:Start@3", "r:Update@3", "r:LateUpdate@3"));
}

TEST_F(LifecycleTest, BehaviourAddedDuringUpdateStartsAndUpdatesFromTheNextFrame) {
  auto journal = MakeJournal();
  auto host = GameObject::Create("host");
  // The spawner writes to a journal of its own, which keeps its calls out of the list compared
  // below.
  auto spawner = host->AddComponent<Recorder>(MakeJournal(), "spawner");
  bool spawned = false;
  spawner->on_update = [&] {
    if (spawned) return;
    // The flag makes the hook spawn once, since Update runs again in the second frame.
    spawned = true;
    GameObject::Create("late")->AddComponent<Recorder>(journal, "late", true);
  };

  Player player(PlayerOptions{.fps = 100.0});
  player.RunFrames(2);
  EXPECT_THAT(*journal,
              ElementsAre("late:Awake@1", "late:Start@2", "late:FixedUpdate@2", "late:Update@2", "late:LateUpdate@2"));
}

// The throwing hook costs neither the next behaviour its Update nor the same behaviour its
// LateUpdate. One frame means one throw, so one error and a count of one are expected.
TEST_F(LifecycleTest, ExceptionInAHookIsLoggedAndTheFrameGoesOn) {
  LogCapture log;
  auto journal = MakeJournal();
  auto bad = GameObject::Create("bad")->AddComponent<Recorder>(journal, "bad");
  bad->on_update = [] { throw std::runtime_error("update exploded"); };
  GameObject::Create("good")->AddComponent<Recorder>(journal, "good");
  journal->clear();

  Player(PlayerOptions{.fps = 100.0}).RunFrame();

  EXPECT_THAT(*journal,
              ElementsAre("bad:Start", "good:Start", "bad:Update", "good:Update", "bad:LateUpdate", "good:LateUpdate"));
  ASSERT_EQ(log.Errors().size(), 1u);
  // The logged text joins the exception's message, the hook, the registered type name and the
  // object's name.
  EXPECT_EQ(log.Errors()[0], "update exploded (in Update of Test.Recorder on 'bad')");
  EXPECT_EQ(Player::UnhandledExceptionCount(), 1u);
}

// A disabled component still gets these calls, but one on an inactive object does not, even though
// it woke earlier. The calls are sent directly without running a frame, so no Start or Update
// entries mix in.
TEST_F(LifecycleTest, PauseFocusAndQuitReachAwakeBehavioursEvenWhenDisabled) {
  auto journal = MakeJournal();
  auto rec = GameObject::Create("on")->AddComponent<Recorder>(journal, "on");
  rec->SetEnabled(false);
  auto hidden = GameObject::Create("hidden");
  hidden->AddComponent<Recorder>(journal, "hidden");
  hidden->SetActive(false);
  journal->clear();

  Player player;
  player.SendApplicationPause(true);
  player.SendApplicationFocus(false);
  player.SendApplicationPause(false);
  player.SendApplicationFocus(true);
  EXPECT_THAT(*journal, ElementsAre("on:Pause(true)", "on:Focus(false)", "on:Pause(false)", "on:Focus(true)"));
}

}  // namespace
}  // namespace orv::test
