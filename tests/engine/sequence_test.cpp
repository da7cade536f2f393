/*
 * Checks when the steps of coroutine sequences run, how nested ones hand control back, and what
 * ends them. Steps write journal entries stamped with the frame number, so one list proves both
 * order and timing. StartSequence runs a sequence up to its first wait at once; later steps run in
 * a pass the player makes each frame after Update. A sequence is tied to the component that
 * started it: destroying or deactivating the owner stops it, and an exception ends it together
 * with those awaiting it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/destroy.h"
#include "engine/player.h"
#include "engine/sequence.h"
#include "engine_fixture.h"

namespace orv::test {
namespace {

using engine::GameObject;
using engine::NextFrame;
using engine::Player;
using engine::PlayerOptions;
using engine::Sequence;
using engine::Time;
using ::testing::ElementsAre;

class SequenceTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The recorder gets a journal of its own, so its lifecycle events stay out of the entries
    // written by Note.
    owner = GameObject::Create("owner")->AddComponent<Recorder>(MakeJournal(), "owner");
  }
  // The count is 0 until the first RunFrame and 1 during it, so work done straight from a test
  // body is marked @0.
  void Note(const std::string& what) { journal->push_back(what + "@" + std::to_string(Time::frameCount())); }

  // The name is taken by value so that the coroutine frame owns it. A reference to the caller's
  // temporary would dangle by the time the end is noted, a frame later.
  Sequence Wait1(std::string name) {
    Note(name + ".begin");
    co_await NextFrame{};
    Note(name + ".end");
  }
  Sequence Instant(std::string name) {
    Note(name);
    // Makes this a coroutine although it never waits.
    co_return;
  }
  // With wait_first the exception leaves a step of the frame pass, without it the very first step,
  // inside StartSequence. Both routes are tested below.
  Sequence Throws(std::string message, bool wait_first) {
    if (wait_first) co_await NextFrame{};
    Note("throwing");
    throw std::runtime_error(message);
  }

  Journal journal = MakeJournal();
  std::shared_ptr<Recorder> owner;
  // At 100 frames a second each frame lasts 0.01 s, which the WaitSeconds test counts on.
  Player player{PlayerOptions{.fps = 100.0}};
};

// Sets a flag when the coroutine frame holding it is freed.
struct FrameGuard {
  bool* freed;
  // Also runs when a suspended coroutine is destroyed, because that destroys the locals still in
  // scope.
  ~FrameGuard() { *freed = true; }
};

TEST_F(SequenceTest, NextFrameResumesInTheFollowingFrameAfterUpdate) {
  // The captures of a coroutine lambda live in the lambda object and not in the coroutine frame,
  // so seq has to outlive the sequence. Calling a temporary lambda would leave this dangling after
  // the first wait.
  auto seq = [this]() -> Sequence {
    Note("first");
    co_await NextFrame{};
    Note("second");
    co_await NextFrame{};
    Note("third");
  };
  owner->StartSequence(seq());
  EXPECT_THAT(*journal, ElementsAre("first@0")) << "the first step runs inside StartSequence";
  player.RunFrames(3);
  EXPECT_THAT(*journal, ElementsAre("first@0", "second@1", "third@2"));
  EXPECT_EQ(engine::RunningSequenceCount(), 0u);
}

TEST_F(SequenceTest, SequenceStartedDuringUpdateWaitsForTheNextFramePass) {
  owner->on_update = [this] {
    // Update of frame 1 comes before that frame's pass. The new sequence has to sit that pass out,
    // or its end would be marked @1 and its wait would have lasted no frame.
    if (Time::frameCount() == 1) owner->StartSequence(Wait1("s"));
  };
  player.RunFrames(2);
  EXPECT_THAT(*journal, ElementsAre("s.begin@1", "s.end@2"));
}

TEST_F(SequenceTest, AwaitingASequenceContinuesAsSoonAsItEnds) {
  auto parent = [this]() -> Sequence {
    Note("parent.begin");
    // The child's first step runs within the parent's, so both begin in frame 0. When the child
    // ends in frame 1 the parent goes on in the same pass and not a frame later.
    co_await Wait1("child");
    Note("parent.after-child");
    co_await NextFrame{};
    Note("parent.end");
  };
  owner->StartSequence(parent());
  player.RunFrames(2);
  EXPECT_THAT(*journal,
              ElementsAre("parent.begin@0", "child.begin@0", "child.end@1", "parent.after-child@1", "parent.end@2"));
}

TEST_F(SequenceTest, SequencesEndingWithoutSuspendingCostNoFrame) {
  // The start-up's shape: wait a frame, two instant steps, then a step that waits once more.
  auto after_init = [this]() -> Sequence {
    co_await NextFrame{};
    Note("entry");
  };
  auto init = [&, this]() -> Sequence {
    co_await NextFrame{};
    co_await Instant("before-init");
    co_await Instant("modules");
    // The two instant steps took no frame, so this starts in frame 1. Its own wait moves "entry"
    // to frame 2, and init.end follows in that same frame.
    co_await after_init();
    Note("init.end");
  };
  owner->StartSequence(init());
  player.RunFrames(3);
  EXPECT_THAT(*journal, ElementsAre("before-init@1", "modules@1", "entry@2", "init.end@2"));
}

TEST_F(SequenceTest, ExceptionEndsTheSequenceAndEveryOneAwaitingItAndIsLogged) {
  LogCapture log;
  auto middle = [this]() -> Sequence {
    co_await Throws("step failed", true);
    Note("middle.after");
  };
  auto outer = [&, this]() -> Sequence {
    co_await middle();
    Note("outer.after");
  };
  auto id = owner->StartSequence(outer());
  EXPECT_TRUE(engine::IsSequenceRunning(id));
  player.RunFrames(3);
  EXPECT_THAT(*journal, ElementsAre("throwing@1"));
  EXPECT_FALSE(engine::IsSequenceRunning(id));
  // The exception passes through middle and outer, so neither writes its note, but it is logged
  // once, against the component that started the outermost sequence.
  EXPECT_THAT(log.Errors(), ElementsAre("step failed (step sequence of Test.Recorder on 'owner')"));
}

TEST_F(SequenceTest, ExceptionInTheFirstStepEndsItInsideStartSequence) {
  LogCapture log;
  auto outer = [this]() -> Sequence {
    co_await Throws("at once", false);
    Note("never");
  };
  // The exception doesn't leave StartSequence. The caller gets an id whose sequence has already
  // ended.
  auto id = owner->StartSequence(outer());
  EXPECT_FALSE(engine::IsSequenceRunning(id));
  EXPECT_THAT(*journal, ElementsAre("throwing@0"));
  EXPECT_EQ(log.Errors().size(), 1u);
  player.RunFrame();
  EXPECT_EQ(journal->size(), 1u);
}

TEST_F(SequenceTest, DestroyingTheOwnerStopsItsSequencesAndFreesTheirFrames) {
  bool outer_freed = false, inner_freed = false;
  auto inner = [&, this]() -> Sequence {
    FrameGuard guard{&inner_freed};
    co_await NextFrame{};
    Note("inner.a");
    co_await NextFrame{};
    Note("inner.b");
    co_await NextFrame{};
    Note("inner.late");
  };
  auto outer = [&, this]() -> Sequence {
    FrameGuard guard{&outer_freed};
    co_await inner();
    Note("outer.late");
  };
  owner->StartSequence(outer());
  player.RunFrame();
  engine::Destroy(owner->gameObject());
  // Destroy has only been queued, so both coroutine frames are still alive and inner gets one more
  // step, inner.b in frame 2.
  EXPECT_FALSE(outer_freed);
  player.RunFrame();  // the destroy happens at the end of this frame, after the pass
  EXPECT_TRUE(outer_freed);
  EXPECT_TRUE(inner_freed);
  player.RunFrames(2);
  EXPECT_THAT(*journal, ElementsAre("inner.a@1", "inner.b@2"));
}

TEST_F(SequenceTest, OwnerDestroyedByItsOwnStepFinishesThatStepOnly) {
  // A raw pointer, so the sequence doesn't keep its own owner alive.
  auto seq = [this, self = owner.get()]() -> Sequence {
    co_await NextFrame{};
    // The component is destroyed while its coroutine is in the middle of a step. The coroutine
    // frame must last until the next wait, or the note after this line would run on freed memory.
    engine::DestroyImmediate(self->gameObject());
    Note("rest of the step");
    co_await NextFrame{};
    Note("never");
  };
  owner->StartSequence(seq());
  // Gives up the fixture's reference, so the test itself no longer keeps the component alive.
  owner.reset();
  player.RunFrames(3);
  EXPECT_THAT(*journal, ElementsAre("rest of the step@1"));
  EXPECT_EQ(engine::RunningSequenceCount(), 0u);
}

TEST_F(SequenceTest, DeactivationStopsSequencesAndInactiveObjectsCannotStartThem) {
  LogCapture log;
  owner->StartSequence(Wait1("s"));
  owner->gameObject()->SetActive(false);
  player.RunFrames(2);
  EXPECT_THAT(*journal, ElementsAre("s.begin@0"));
  // Zero is the id for a start that was refused.
  EXPECT_EQ(owner->StartSequence(Wait1("refused")), 0u);
  EXPECT_THAT(log.Errors(), ElementsAre("Sequence couldn't be started because the game object 'owner' is inactive"));
}

TEST_F(SequenceTest, StopSequenceAndStopAllSequences) {
  auto a = owner->StartSequence(Wait1("a"));
  owner->StartSequence(Wait1("b"));
  owner->StartSequence(Wait1("c"));
  // The first step of a has already run, so its begin stays in the journal; stopping it only
  // prevents the end. The sequences b and c go on.
  owner->StopSequence(a);
  player.RunFrame();
  EXPECT_THAT(*journal, ElementsAre("a.begin@0", "b.begin@0", "c.begin@0", "b.end@1", "c.end@1"));
  owner->StartSequence(Wait1("d"));
  owner->StopAllSequences();
  player.RunFrame();
  // Had d survived, d.end@2 would be the last entry.
  EXPECT_EQ(journal->back(), "d.begin@1");
}

TEST_F(SequenceTest, WaitSecondsAndWaitUntil) {
  bool go = false;
  auto timed = [this]() -> Sequence {
    // Lies midway between frame 4 at 0.04 s and frame 5 at 0.05 s, so rounding in the clock can't
    // move the result by a frame.
    co_await engine::WaitSeconds{0.045f};
    Note("timed");
  };
  auto gated = [&, this]() -> Sequence {
    // The condition reads go through a reference each time it is asked, so a change made between
    // frames opens the gate in the next pass.
    co_await engine::WaitUntil{[&] { return go; }};
    Note("gated");
  };
  owner->StartSequence(timed());
  owner->StartSequence(gated());
  player.RunFrames(4);
  EXPECT_TRUE(journal->empty());
  go = true;
  player.RunFrame();  // frame 5: t = 0.05 >= 0.045, and the gate is open
  EXPECT_THAT(*journal, ElementsAre("timed@5", "gated@5"));
}

TEST_F(SequenceTest, ConditionThatThrowsFailsTheSequence) {
  LogCapture log;
  auto gated = [this]() -> Sequence {
    // The throw comes from the condition, outside the body's own steps, and is still treated as a
    // failure of the sequence: it ends, and the second frame doesn't log the error again.
    co_await engine::WaitUntil{[]() -> bool { throw std::runtime_error("bad gate"); }};
    Note("never");
  };
  owner->StartSequence(gated());
  player.RunFrames(2);
  EXPECT_TRUE(journal->empty());
  EXPECT_THAT(log.Errors(), ElementsAre("bad gate (step sequence of Test.Recorder on 'owner')"));
}

}  // namespace
}  // namespace orv::test
