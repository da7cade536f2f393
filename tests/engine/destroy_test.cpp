/*
 * Checks when destroyed objects stop existing for the engine, using recorders that write each hook
 * call into a shared journal. Destroy only queues an object until the end of a frame, while
 * DestroyImmediate acts inside the call. Both run the OnDestroy hooks and then flag the objects as
 * null, and the shared pointers held by the tests keep the memory valid, so IsNull and the getters
 * can be called afterwards. The exact journal contents show the order of hooks as well as the
 * calls that must not happen.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/destroy.h"
#include "engine/player.h"
#include "engine/scene_manager.h"
#include "engine_fixture.h"

namespace orv::test {
namespace {

using engine::Destroy;
using engine::DestroyImmediate;
using engine::GameObject;
using engine::IsNull;
using engine::Player;
using engine::PlayerOptions;
using ::testing::ElementsAre;

class DestroyTest : public EngineTest {
 protected:
  // parent (Recorder "parent") with child (Recorder "child"), both awake.
  void MakeTree() {
    parent = GameObject::Create("parent");
    child = GameObject::Create("child");
    child->transform()->SetParent(parent->transform());
    parent_rec = parent->AddComponent<Recorder>(journal, "parent");
    child_rec = child->AddComponent<Recorder>(journal, "child");
    // Adding the recorders to active objects has already logged their Awake calls; clearing makes
    // the tests' journals begin at Start.
    journal->clear();
  }

  Journal journal = MakeJournal();
  std::shared_ptr<GameObject> parent, child;
  std::shared_ptr<Recorder> parent_rec, child_rec;
};

TEST_F(DestroyTest, DestroyWaitsForTheEndOfTheFrame) {
  MakeTree();
  // The recorder logs the hook before it runs this action, so parent:Update stands in the journal
  // ahead of anything the action causes.
  parent_rec->on_update = [this] {
    Destroy(parent);
    EXPECT_FALSE(IsNull(parent)) << "still whole until the frame ends";
  };
  Player player(PlayerOptions{.fps = 100.0});
  player.RunFrame();

  // The request is made in the first Update, yet the child's Update and both LateUpdate calls
  // still follow. The OnDestroy calls come last, parent before child.
  EXPECT_THAT(*journal, ElementsAre("parent:Start", "child:Start", "parent:Update", "child:Update", "parent:LateUpdate",
                                    "child:LateUpdate", "parent:OnDestroy", "child:OnDestroy"));
  // Destroying the parent takes along its child, their recorders and its Transform, not just the
  // object named in the call.
  for (const engine::Object* o : std::initializer_list<const engine::Object*>{
           parent.get(), child.get(), parent_rec.get(), child_rec.get(), parent->transform().get()})
    EXPECT_TRUE(IsNull(o)) << o->GetName();
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->rootCount(), 0u);
  EXPECT_EQ(parent->GetComponent<Recorder>(), nullptr);
  EXPECT_EQ(child_rec->gameObject(), nullptr);

  journal->clear();
  player.RunFrame();
  EXPECT_TRUE(journal->empty()) << "no call reaches a destroyed behaviour";
}

TEST_F(DestroyTest, DestroyBetweenFramesActsAtTheEndOfTheNextFrame) {
  MakeTree();
  Destroy(child);
  Destroy(child);  // asked twice, destroyed once
  EXPECT_EQ(engine::PendingDestroyCount(), 1u);
  EXPECT_FALSE(IsNull(child));
  Player(PlayerOptions{.fps = 100.0}).RunFrame();
  EXPECT_TRUE(IsNull(child));
  EXPECT_FALSE(IsNull(parent));
  EXPECT_EQ(parent->transform()->childCount(), 0);
  EXPECT_EQ(std::count(journal->begin(), journal->end(), "child:OnDestroy"), 1);
}

TEST_F(DestroyTest, DestroyImmediateNotifiesTheWholeTreeFirstThenFlagsIt) {
  MakeTree();
  bool child_whole_during_parent_destroy = false;
  // The action runs within the parent's OnDestroy, the first hook called, and records whether the
  // child is still usable at that point.
  parent_rec->on_destroy = [&] { child_whole_during_parent_destroy = !IsNull(child) && !IsNull(child_rec); };
  DestroyImmediate(parent);
  EXPECT_THAT(*journal, ElementsAre("parent:OnDestroy", "child:OnDestroy"));
  EXPECT_TRUE(child_whole_during_parent_destroy);
  EXPECT_TRUE(IsNull(parent));
  EXPECT_TRUE(IsNull(child_rec));
}

TEST_F(DestroyTest, ObjectDestroyingItselfInUpdateGetsNoFurtherCalls) {
  MakeTree();
  parent_rec->on_update = [this] {
    // The local pointer keeps the object alive while the fixture drops its own pointers to it and
    // to its recorder, whose Update is still running.
    auto self = parent_rec->gameObject();
    parent.reset();
    parent_rec.reset();
    DestroyImmediate(self);  // the behaviour may now be held by nothing but the engine
  };
  Player(PlayerOptions{.fps = 100.0}).RunFrame();
  // The child goes down with its parent in the middle of the frame, so its Update is missing, as
  // are both LateUpdate calls.
  EXPECT_THAT(*journal,
              ElementsAre("parent:Start", "child:Start", "parent:Update", "parent:OnDestroy", "child:OnDestroy"));
}

TEST_F(DestroyTest, DestroyingAComponentLeavesItsObject) {
  MakeTree();
  DestroyImmediate(child_rec);
  EXPECT_THAT(*journal, ElementsAre("child:OnDestroy"));
  EXPECT_FALSE(IsNull(child));
  EXPECT_EQ(child->GetComponent<Recorder>(), nullptr);
  EXPECT_EQ(child->components().size(), 1u) << "only the Transform is left";
}

TEST_F(DestroyTest, TransformCannotBeDestroyedOnItsOwn) {
  LogCapture log;
  MakeTree();
  Destroy(child->transform());
  DestroyImmediate(child->transform());
  EXPECT_FALSE(IsNull(child->transform()));
  // Each of the two calls is refused with one logged error, and the Transform stays.
  EXPECT_EQ(log.Errors().size(), 2u);
}

TEST_F(DestroyTest, BehaviourThatNeverWokeGetsNoOnDestroy) {
  auto go = GameObject::Create();
  // Deactivated before the recorder is added, so Awake never runs. OnDestroy is therefore left
  // out, but the recorder is still flagged as destroyed.
  go->SetActive(false);
  auto rec = go->AddComponent<Recorder>(journal, "sleeper");
  DestroyImmediate(go);
  EXPECT_TRUE(journal->empty());
  EXPECT_TRUE(IsNull(rec));
}

TEST_F(DestroyTest, PlainObjectsAreDestroyedAtTheEndOfTheFrame) {
  auto asset = std::make_shared<engine::Object>("asset");
  Destroy(asset);
  EXPECT_FALSE(IsNull(asset));
  Player().RunFrame();
  EXPECT_TRUE(IsNull(asset));
  // An empty pointer counts as null just as a destroyed object does.
  EXPECT_TRUE(IsNull(std::shared_ptr<engine::Object>()));
}

TEST_F(DestroyTest, DestroyedObjectsAreGoneFromLookups) {
  MakeTree();
  child->SetTag("Player");
  EXPECT_EQ(GameObject::Find("child"), child);
  EXPECT_EQ(GameObject::FindWithTag("Player"), child);
  // The fixture still holds the child, so the lookups below must miss it because it was destroyed,
  // not because its memory was freed.
  DestroyImmediate(child);
  EXPECT_EQ(GameObject::Find("child"), nullptr);
  EXPECT_EQ(GameObject::FindWithTag("Player"), nullptr);
  // The parent's Transform is the one left. A destroyed object also takes no new component and
  // returns null instead.
  EXPECT_EQ(engine::SceneManager::AllTransforms().size(), 1u);
  EXPECT_EQ(child->AddComponent<Recorder>(journal, "late"), nullptr);
}

}  // namespace
}  // namespace orv::test
