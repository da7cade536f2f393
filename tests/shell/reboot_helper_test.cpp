/*
 * Checks how a restart finds the objects that survive scene loads and hands them back to the
 * active scene. RetriveDontDestroyOnLoadObjects gathers the persistent roots,
 * UndoDontDestoryOnLoadObjectsMark puts the gathered ones under a holder object, and the next
 * scene load then destroys them. The tests ask IsDestroyed about this, because their own shared
 * pointers stay non-null after the engine has destroyed the object.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/destroy.h"
#include "engine/game_object.h"
#include "engine/player.h"
#include "engine/scene_manager.h"
#include "engine/transform.h"
#include "lua/LuaModule.h"
#include "shell/QuendaObjectExtensions.h"
#include "shell/RebootHelper.h"
#include "shell/StartGame.h"
#include "test_support.h"

namespace {

using engine::GameObject;
using Strings = std::vector<std::string>;

Strings Names(const RebootHelper::GameObjectList& objects) {
  Strings names;
  for (const auto& o : objects) names.push_back(o->GetName());
  return names;
}

std::shared_ptr<GameObject> Persistent(const std::string& name) {
  auto go = GameObject::Create(name);
  engine::SceneManager::DontDestroyOnLoad(*go);
  return go;
}

class RebootHelperTest : public orv::test::FreshEngineTest {
 protected:
  // Scene loads and deferred destroys are carried out as frames run, so the tests need a player to
  // advance them.
  engine::Player player_;
};

TEST_F(RebootHelperTest, PersistentRootsAreGatheredLessTheWhiteList) {
  auto keeper = Persistent("StartGame");
  auto music = Persistent("Music");
  auto child = GameObject::Create("Child");
  // Now under a persistent parent, the child is not a root itself and must not be listed beside
  // Music.
  child->transform()->SetParent(music->transform(), true);
  auto hidden = Persistent("EngineHelper");
  hidden->SetHideFlags(engine::HideFlags::HideAndDontSave);
  auto inactive = Persistent("Sleeping");
  inactive->SetActive(false);
  GameObject::Create("SceneRoot");

  // No list and an empty list both exclude nothing. The hidden EngineHelper and the ordinary
  // SceneRoot stay out, while the inactive Sleeping is still gathered.
  EXPECT_EQ(Names(RebootHelper::RetriveDontDestroyOnLoadObjects(std::nullopt)),
            (Strings{"StartGame", "Music", "Sleeping"}));
  EXPECT_EQ(Names(RebootHelper::RetriveDontDestroyOnLoadObjects(Strings{})),
            (Strings{"StartGame", "Music", "Sleeping"}));
  EXPECT_EQ(Names(RebootHelper::RetriveDontDestroyOnLoadObjects(Strings{"StartGame"})), (Strings{"Music", "Sleeping"}));
  // Exact, case-sensitive names.
  EXPECT_EQ(Names(RebootHelper::RetriveDontDestroyOnLoadObjects(Strings{"music", "Sleeping "})),
            (Strings{"StartGame", "Music", "Sleeping"}));
}

TEST_F(RebootHelperTest, TheStartUpObjectIsAmongThePersistentRoots) {
  // Nothing in this test marks the object as persistent; waking StartGame does it.
  auto game = GameObject::Create("Boot")->AddComponent<StartGame>();
  const auto found = RebootHelper::RetriveDontDestroyOnLoadObjects(std::nullopt);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], game->gameObject());
  EXPECT_TRUE(RebootHelper::RetriveDontDestroyOnLoadObjects(Strings{"Boot"}).empty());
  game->Dispose();
  LuaModule::ReleaseInstance();
}

TEST_F(RebootHelperTest, UndoMovesTheObjectsBackIntoTheSceneKeepingTheirPlace) {
  auto a = Persistent("A");
  // A place away from the origin, so that a position lost in the change of parent would show.
  a->transform()->SetPosition({1, 2, 3});
  auto b = Persistent("B");
  RebootHelper::UndoDontDestoryOnLoadObjectsMark(RebootHelper::RetriveDontDestroyOnLoadObjects(std::nullopt));
  auto holder = GameObject::Find("UndoDontDestoryOnLoad");
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->scene(), engine::SceneManager::GetActiveScene());
  EXPECT_EQ(a->transform()->parent(), holder->transform());
  EXPECT_EQ(b->transform()->parent(), holder->transform());
  EXPECT_EQ(a->transform()->position().x, 1.0f);
  EXPECT_EQ(a->transform()->position().z, 3.0f);
  // Under the holder the objects are no longer persistent roots, so gathering again finds nothing.
  EXPECT_TRUE(RebootHelper::RetriveDontDestroyOnLoadObjects(std::nullopt).empty());

  // They now go with the scene.
  engine::SceneManager::RegisterScene("Next", [](engine::Scene&) {});
  engine::SceneManager::LoadScene("Next");
  player_.RunFrame();
  EXPECT_TRUE(QuendaObjectExtensions::IsDestroyed(a));
  EXPECT_TRUE(QuendaObjectExtensions::IsDestroyed(holder));
}

TEST_F(RebootHelperTest, UndoWithAnEmptyListStillMakesTheHolderAndNoneDoesNothing) {
  // Unlike in gathering, nullopt and an empty list differ here: the first leaves the scene
  // untouched, the second still creates the holder.
  RebootHelper::UndoDontDestoryOnLoadObjectsMark(std::nullopt);
  EXPECT_FALSE(GameObject::Find("UndoDontDestoryOnLoad"));
  RebootHelper::UndoDontDestoryOnLoadObjectsMark(RebootHelper::GameObjectList{});
  auto holder = GameObject::Find("UndoDontDestoryOnLoad");
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->transform()->childCount(), 0);
}

TEST_F(RebootHelperTest, IsDestroyedIsTheEnginesNullTest) {
  auto live = GameObject::Create("Live");
  auto gone = GameObject::Create("Gone");
  engine::DestroyImmediate(gone);
  EXPECT_TRUE(QuendaObjectExtensions::IsDestroyed(std::shared_ptr<engine::Object>()));
  EXPECT_TRUE(QuendaObjectExtensions::IsDestroyed(static_cast<const engine::Object*>(nullptr)));
  EXPECT_FALSE(QuendaObjectExtensions::IsDestroyed(live));
  EXPECT_TRUE(QuendaObjectExtensions::IsDestroyed(gone));
  // A deferred destroy counts once the frame has ended.
  engine::Destroy(live);
  player_.RunFrame();
  // The raw pointer is still valid to pass, because live owns the C++ object even though the
  // engine has destroyed it.
  EXPECT_TRUE(QuendaObjectExtensions::IsDestroyed(live.get()));
}

}  // namespace
