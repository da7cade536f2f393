// Scene loads by build index and asynchronously, and the scene manager's
// events around them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/player.h"
#include "engine/scene_manager.h"
#include "engine_fixture.h"

namespace orv::test {
namespace {

using engine::GameObject;
using engine::LoadSceneMode;
using engine::Player;
using engine::SceneManager;
using ::testing::ElementsAre;

// Registers three scenes whose builders each create one root named after the scene, which gives
// Menu index 0, Table 1 and Shop 2. Frames are stepped by hand, because asynchronous loads
// complete inside a frame.
class SceneLoadingTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The pointer captured by value refers to a string literal, so it is still valid when the
    // builder runs later.
    for (const char* name : {"Menu", "Table", "Shop"})
      SceneManager::RegisterScene(name, [name](engine::Scene&) { GameObject::Create(std::string(name) + "-root"); });
  }
  void RunFrame() { player_.RunFrame(); }
  std::string Active() const { return SceneManager::GetActiveScene()->name(); }

  Player player_{engine::PlayerOptions{.fps = 100.0}};
};

TEST_F(SceneLoadingTest, ABuildIndexNamesTheSceneRegisteredAtThatPlace) {
  LogCapture log;
  EXPECT_EQ(SceneManager::sceneCountInBuildSettings(), 3);
  EXPECT_TRUE(SceneManager::LoadScene(1));
  EXPECT_EQ(Active(), "Table");
  EXPECT_EQ(SceneManager::GetSceneByBuildIndex(1), SceneManager::GetActiveScene());
  // Index 0 is registered, yet the lookup gives null: it finds loaded scenes only.
  EXPECT_EQ(SceneManager::GetSceneByBuildIndex(0), nullptr);
  // The first index below and the first above the valid range 0 to 2. The direct form answers
  // false, the asynchronous one null, and the active scene stays as it was.
  for (int index : {-1, 3}) {
    EXPECT_FALSE(SceneManager::LoadScene(index)) << index;
    EXPECT_EQ(SceneManager::LoadSceneAsync(index), nullptr) << index;
  }
  EXPECT_EQ(Active(), "Table");
  EXPECT_TRUE(log.HasSubstring("build index 3 couldn't be loaded: 3 scenes are registered"));
}

TEST_F(SceneLoadingTest, AnAsyncLoadHeldBackByItsActivationHoldsTheLoadsAskedAfterIt) {
  auto menu = SceneManager::LoadSceneAsync("Menu");
  ASSERT_NE(menu, nullptr);
  int completions = 0;
  menu->completed().AddListener([&] { ++completions; });
  // Has to be set before a frame runs, since one frame is enough to complete a load that isn't
  // held.
  menu->SetAllowSceneActivation(false);
  // True means the request was accepted, not that the scene is there: Table can't be found until
  // Menu has been let through.
  EXPECT_TRUE(SceneManager::LoadScene("Table", LoadSceneMode::Additive));  // behind the held one

  RunFrame();
  RunFrame();
  EXPECT_FALSE(menu->isDone());
  // Progress stops at 0.9 while activation is held back and reaches 1 only with the scene in
  // place.
  EXPECT_FLOAT_EQ(menu->progress(), 0.9f);
  EXPECT_EQ(SceneManager::GetSceneByName("Menu"), nullptr);
  EXPECT_EQ(SceneManager::GetSceneByName("Table"), nullptr);

  // One frame now drains the queue in the order asked. Menu replaces what was loaded, then Table
  // is added beside it. In the other order Menu's single load would have removed Table again.
  menu->SetAllowSceneActivation(true);
  RunFrame();
  EXPECT_TRUE(menu->isDone());
  EXPECT_FLOAT_EQ(menu->progress(), 1.0f);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(Active(), "Menu");
  EXPECT_NE(SceneManager::GetSceneByName("Table"), nullptr);
  // One more frame shows that completed isn't raised a second time.
  RunFrame();
  EXPECT_EQ(completions, 1);
}

TEST_F(SceneLoadingTest, ASingleLoadTellsTheUnloadTheActiveChangeAndTheLoadInThatOrder) {
  // Both loads come before the listeners are added, so heard starts out empty.
  SceneManager::LoadScene("Menu");
  SceneManager::LoadScene("Shop", LoadSceneMode::Additive);
  std::vector<std::string> heard;
  SceneManager::sceneUnloaded().AddListener([&](auto scene) { heard.push_back("unloaded " + scene->name()); });
  SceneManager::activeSceneChanged().AddListener(
      [&](auto from, auto to) { heard.push_back("active " + (from ? from->name() : "none") + " -> " + to->name()); });
  SceneManager::sceneLoaded().AddListener([&](auto scene, LoadSceneMode mode) {
    heard.push_back("loaded " + scene->name() + (mode == LoadSceneMode::Single ? " single" : " additive"));
  });

  SceneManager::LoadScene("Table");
  // Menu is already unloaded when the active change is told, yet the listener can still read its
  // name: the event hands over a scene object that outlives the unload.
  EXPECT_THAT(heard, ElementsAre("unloaded Menu", "unloaded Shop", "active Menu -> Table", "loaded Table single"));
  heard.clear();

  SceneManager::LoadScene("Shop", LoadSceneMode::Additive);
  auto shop = SceneManager::GetSceneByName("Shop");
  SceneManager::SetActiveScene(shop);
  // Shop is the active scene here, so the role passes back to Table before the unload is told. A
  // single load goes the other way round, with the unloads first.
  EXPECT_TRUE(SceneManager::UnloadScene(shop));
  EXPECT_THAT(heard,
              ElementsAre("loaded Shop additive", "active Table -> Shop", "active Shop -> Table", "unloaded Shop"));
}

TEST_F(SceneLoadingTest, AListenerThatThrowsIsCountedAndTheLoadStillHappens) {
  LogCapture log;
  SceneManager::sceneLoaded().AddListener([](auto, LoadSceneMode) { throw std::runtime_error("listener broke"); });
  // The count is static and may already hold exceptions from elsewhere, so only the difference is
  // checked.
  const auto before = Player::UnhandledExceptionCount();
  auto operation = SceneManager::LoadSceneAsync("Menu");
  RunFrame();
  EXPECT_TRUE(operation->isDone());
  EXPECT_EQ(Active(), "Menu");
  EXPECT_EQ(Player::UnhandledExceptionCount(), before + 1);
  EXPECT_TRUE(log.HasSubstring("listener broke (sceneLoaded listener of 'Menu')"));
}

}  // namespace
}  // namespace orv::test
