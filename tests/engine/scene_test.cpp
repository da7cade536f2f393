/*
 * Checks which scene an object belongs to and in what order scenes and roots are listed, through
 * reparenting, single and additive loads, persistence, unloads and a reset. The tests create
 * objects, trigger a change, then compare name lists or the journal that Recorder components write
 * their events to. The scene list, the active scene and the registered builders are static, and
 * the tests count on starting with one active scene called Untitled. A load asked for between
 * frames happens at once; one asked for inside a frame waits for the frame's end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/camera.h"
#include "engine/destroy.h"
#include "engine/engine_reset.h"
#include "engine/player.h"
#include "engine/scene_manager.h"
#include "engine_fixture.h"

namespace orv::test {
namespace {

using engine::Camera;
using engine::GameObject;
using engine::IsNull;
using engine::LoadSceneMode;
using engine::Player;
using engine::SceneManager;
using ::testing::ElementsAre;

class SceneTest : public EngineTest {};

// Keeps the order of the list, so one ElementsAre checks names, order and count together.
std::vector<std::string> Names(const std::vector<std::shared_ptr<GameObject>>& objects) {
  std::vector<std::string> out;
  for (const auto& o : objects) out.push_back(o->GetName());
  return out;
}

// Lists loaded scenes in the manager's order. The persistent scene isn't among them: after the
// load in the DontDestroyOnLoad test the list is Menu alone.
std::vector<std::string> SceneNames() {
  std::vector<std::string> out;
  for (const auto& s : SceneManager::GetLoadedScenes()) out.push_back(s->name());
  return out;
}

TEST_F(SceneTest, RootsKeepCreationOrderAndFollowReparenting) {
  auto a = GameObject::Create("a");
  auto b = GameObject::Create("b");
  auto c = GameObject::Create("c");
  auto scene = SceneManager::GetActiveScene();
  EXPECT_EQ(scene->name(), "Untitled");
  EXPECT_THAT(Names(scene->GetRootGameObjects()), ElementsAre("a", "b", "c"));
  b->transform()->SetParent(c->transform());
  EXPECT_THAT(Names(scene->GetRootGameObjects()), ElementsAre("a", "c"));
  // Back at the root, b is appended at the end; its earlier place between a and c isn't restored.
  b->transform()->SetParent(nullptr);
  EXPECT_THAT(Names(scene->GetRootGameObjects()), ElementsAre("a", "c", "b"));
  EXPECT_EQ(b->scene(), scene);
}

TEST_F(SceneTest, LoadSceneDestroysTheOldSceneButKeepsPersistentObjects) {
  auto journal = MakeJournal();
  SceneManager::RegisterScene("Menu", [](engine::Scene&) { GameObject::Create("menu-root"); });
  auto keeper = GameObject::Create("keeper");
  keeper->AddComponent<Recorder>(journal, "keeper");
  auto keeper_child = GameObject::Create("keeper-child");
  keeper_child->transform()->SetParent(keeper->transform());
  auto doomed = GameObject::Create("doomed");
  doomed->AddComponent<Recorder>(journal, "doomed");
  // Marking the root takes its child along. Both report the persistent scene afterwards, though
  // only keeper is a root there.
  engine::DontDestroyOnLoad(*keeper);
  // Drops what the recorders wrote while the objects were set up, so the check below sees the
  // events of the load alone.
  journal->clear();

  ASSERT_TRUE(SceneManager::LoadScene("Menu"));

  // Keeper has a recorder too, so its silence shows that it was left alone and not destroyed and
  // built again.
  EXPECT_THAT(*journal, ElementsAre("doomed:OnDestroy"));
  // The local pointer still holds the C++ object. IsNull tells that the engine has destroyed it,
  // which a comparison with nullptr would miss.
  EXPECT_TRUE(IsNull(doomed));
  EXPECT_FALSE(IsNull(keeper));
  EXPECT_FALSE(IsNull(keeper_child));
  EXPECT_THAT(SceneNames(), ElementsAre("Menu"));
  EXPECT_EQ(SceneManager::GetActiveScene()->buildIndex(), 0);
  EXPECT_THAT(Names(SceneManager::GetActiveScene()->GetRootGameObjects()), ElementsAre("menu-root"));
  auto persistent = SceneManager::PersistentScene();
  EXPECT_EQ(persistent->name(), "DontDestroyOnLoad");
  EXPECT_EQ(keeper->scene(), persistent);
  EXPECT_EQ(keeper_child->scene(), persistent);
  EXPECT_THAT(Names(persistent->GetRootGameObjects()), ElementsAre("keeper"));
}

TEST_F(SceneTest, DontDestroyOnLoadOnAChildOnlyWarns) {
  LogCapture log;
  auto parent = GameObject::Create("parent");
  auto child = GameObject::Create("child");
  child->transform()->SetParent(parent->transform());
  // Persistence is given to whole trees, so the request on a child changes nothing: it stays in
  // the active scene with its parent, and a warning is logged.
  engine::DontDestroyOnLoad(*child);
  EXPECT_EQ(child->scene(), SceneManager::GetActiveScene());
  EXPECT_THAT(log.Warnings(),
              ElementsAre("DontDestroyOnLoad only works for root GameObjects or components on root GameObjects."));
  // A component of a root object marks its object.
  auto rec = parent->AddComponent<Recorder>(MakeJournal(), "r");
  engine::DontDestroyOnLoad(*rec);
  EXPECT_EQ(parent->scene(), SceneManager::PersistentScene());
}

TEST_F(SceneTest, ReparentingUnderAnotherScenesObjectMovesTheSubtree) {
  auto keeper = GameObject::Create("keeper");
  auto keeper_child = GameObject::Create("keeper-child");
  keeper_child->transform()->SetParent(keeper->transform());
  engine::DontDestroyOnLoad(*keeper);
  auto holder = GameObject::Create("holder");
  // Persistence lies in the scene that holds the root and isn't a lasting mark on the object.
  // Hanging keeper under an ordinary object brings it and its child back to the active scene and
  // leaves the persistent one without roots.
  keeper->transform()->SetParent(holder->transform());
  EXPECT_EQ(keeper->scene(), SceneManager::GetActiveScene());
  EXPECT_EQ(keeper_child->scene(), SceneManager::GetActiveScene());
  EXPECT_EQ(SceneManager::PersistentScene()->rootCount(), 0u);
}

TEST_F(SceneTest, LoadSceneInsideAFrameWaitsForTheFramesEndAndItsDestroys) {
  auto journal = MakeJournal();
  SceneManager::RegisterScene("Next", [journal](engine::Scene& scene) {
    journal->push_back("build " + scene.name());
    GameObject::Create("next-root");
  });
  auto rec = GameObject::Create("old")->AddComponent<Recorder>(journal, "old");
  auto spare = GameObject::Create("spare");
  spare->AddComponent<Recorder>(journal, "spare");
  // The load is only queued here. Both objects still finish the frame, as spare:Update and the two
  // LateUpdate entries after "asked" show.
  rec->on_update = [journal] {
    SceneManager::LoadScene("Next");
    journal->push_back("asked");
  };
  // This destroy is asked for after the load and still carried out before it, so spare:OnDestroy
  // comes ahead of old:OnDestroy. The raw pointer stays valid because the local spare outlives the
  // frame.
  rec->on_late_update = [spare = spare.get()] { engine::Destroy(spare); };
  journal->clear();
  Player(engine::PlayerOptions{.fps = 100.0}).RunFrame();
  // Each phase covers both objects before the next one starts. The builder runs last, once the old
  // scene's objects have had their OnDestroy, so it never sees them.
  EXPECT_THAT(*journal, ElementsAre("old:Start", "spare:Start", "old:Update", "asked", "spare:Update", "old:LateUpdate",
                                    "spare:LateUpdate", "spare:OnDestroy", "old:OnDestroy", "build Next"));
  EXPECT_THAT(SceneNames(), ElementsAre("Next"));
}

TEST_F(SceneTest, UnregisteredSceneIsAnError) {
  LogCapture log;
  EXPECT_FALSE(SceneManager::LoadScene("Nowhere"));
  EXPECT_THAT(log.Errors(), ElementsAre("Scene 'Nowhere' couldn't be loaded because it has not been registered"));
  // A refused load must leave the current scene standing, so the name is checked before anything
  // is unloaded.
  EXPECT_THAT(SceneNames(), ElementsAre("Untitled"));
}

TEST_F(SceneTest, AdditiveLoadsAndUnloadsKeepTheListInOrder) {
  SceneManager::RegisterScene("Extra", [](engine::Scene&) { GameObject::Create("extra-root"); });
  auto loaded = MakeJournal();
  SceneManager::sceneLoaded().AddListener(
      [loaded](std::shared_ptr<engine::Scene> s, LoadSceneMode) { loaded->push_back(s->name()); });
  ASSERT_TRUE(SceneManager::LoadScene("Extra", LoadSceneMode::Additive));
  // CreateScene adds to the end of the list but raises no sceneLoaded, which is why the journal
  // holds Extra alone.
  auto side = SceneManager::CreateScene("Side");
  EXPECT_THAT(SceneNames(), ElementsAre("Untitled", "Extra", "Side"));
  // Neither an additive load nor CreateScene changes the active scene. Untitled keeps index 0,
  // which puts Extra at 1.
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "Untitled");
  EXPECT_THAT(Names(SceneManager::GetSceneAt(1)->GetRootGameObjects()), ElementsAre("extra-root"));
  EXPECT_THAT(*loaded, ElementsAre("Extra"));

  auto extra = SceneManager::GetSceneByName("Extra");
  // Fetched before the unload, because the pointer is needed afterwards to see that the object was
  // destroyed.
  auto extra_root = extra->GetRootGameObjects().front();
  EXPECT_TRUE(SceneManager::UnloadScene(extra));
  EXPECT_FALSE(extra->isLoaded());
  EXPECT_TRUE(IsNull(extra_root));
  EXPECT_TRUE(SceneManager::SetActiveScene(side));
  // With Extra gone the list is Untitled, Side, so index 0 is Untitled. Side was made active
  // beforehand and stays so.
  EXPECT_TRUE(SceneManager::UnloadScene(SceneManager::GetSceneAt(0)));
  EXPECT_EQ(SceneManager::GetActiveScene(), side);
  EXPECT_FALSE(SceneManager::UnloadScene(side)) << "the last loaded scene stays";
}

TEST_F(SceneTest, AllTransformsWalksEveryLiveObjectWithHideFlagsIntact) {
  auto visible = GameObject::Create("visible");
  auto hidden = GameObject::Create("hidden");
  hidden->SetHideFlags(engine::HideFlags::HideAndDontSave);
  auto inactive = GameObject::Create("inactive");
  inactive->SetActive(false);
  auto child = GameObject::Create("child");
  child->transform()->SetParent(inactive->transform());
  auto persistent = GameObject::Create("persistent");
  engine::DontDestroyOnLoad(*persistent);
  // Destroyed at once and therefore missing from the walk. A plain Destroy would only be carried
  // out at the end of a frame, and no frame runs here.
  engine::DestroyImmediate(GameObject::Create("gone"));

  std::vector<std::string> names;
  for (const auto& t : SceneManager::AllTransforms()) names.push_back(t->gameObject()->GetName());
  // The walk takes in hidden and inactive objects, children, and the persistent scene that
  // GetLoadedScenes leaves out.
  EXPECT_THAT(names, ElementsAre("visible", "hidden", "inactive", "child", "persistent"));
  // Compared as a number, so a change to the bits behind the combined flag fails here.
  EXPECT_EQ(hidden->hideFlags(), 61u);
  EXPECT_EQ(visible->hideFlags(), 0u);
}

TEST_F(SceneTest, MainCameraIsTheFirstEnabledActiveCameraTaggedMainCamera) {
  EXPECT_EQ(Camera::main(), nullptr);
  // Three near misses, each lacking a single condition: a camera without the tag, a tagged one
  // that is disabled, and a tagged one on an inactive object.
  auto untagged = GameObject::Create("untagged")->AddComponent<Camera>();
  auto off = GameObject::Create("off");
  off->SetTag("MainCamera");
  off->AddComponent<Camera>()->SetEnabled(false);
  auto hidden = GameObject::Create("inactive");
  hidden->SetTag("MainCamera");
  hidden->AddComponent<Camera>();
  hidden->SetActive(false);
  EXPECT_EQ(Camera::main(), nullptr);

  auto main_go = GameObject::Create("main");
  main_go->SetTag("MainCamera");
  auto main = main_go->AddComponent<Camera>();
  auto second = GameObject::Create("second");
  second->SetTag("MainCamera");
  second->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), main);
  // Five cameras exist. The list ignores tags but leaves out the disabled one and the one on the
  // inactive object, so untagged, main and second remain.
  EXPECT_EQ(Camera::allCameras().size(), 3u);

  // Takes effect without a frame, so the next camera that meets the conditions takes over straight
  // away.
  engine::DestroyImmediate(main_go);
  EXPECT_EQ(Camera::main()->gameObject()->GetName(), "second");
}

TEST_F(SceneTest, ResetLeavesOneEmptySceneAndNoBuilders) {
  // A null builder can be registered; this scene is never loaded, so the builder isn't needed.
  SceneManager::RegisterScene("Menu", nullptr);
  GameObject::Create("left over");
  // Clears objects, registrations and the frame count, yet leaves a fresh Untitled scene, so code
  // that asks for the active scene afterwards still gets one.
  engine::ResetEngine();
  EXPECT_THAT(SceneNames(), ElementsAre("Untitled"));
  EXPECT_EQ(SceneManager::GetActiveScene()->rootCount(), 0u);
  EXPECT_TRUE(SceneManager::AllTransforms().empty());
  EXPECT_FALSE(SceneManager::IsSceneRegistered("Menu"));
  EXPECT_EQ(engine::Time::frameCount(), 0);
}

}  // namespace
}  // namespace orv::test
