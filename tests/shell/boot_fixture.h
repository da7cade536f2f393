#pragma once
// The game's first scene in a temp app: a package whose bundles hold the
// entry script, the start-up object carrying StartGame and a main camera
// carrying the script bridge, run frame by frame by a real player.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "asset_fixtures.h"
#include "assets/OrvAssetConsts.h"
#include "base/OrvGameContext.h"
#include "binding/lua_env.h"
#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/main_thread_queue.h"
#include "engine/player.h"
#include "engine/scene_manager.h"
#include "exposure/GameGenConfig.h"
#include "game_reset.h"
#include "lua/LuaModule.h"
#include "lua/UILuaBridge.h"
#include "shell/StartGame.h"

namespace orv::test {

inline constexpr std::string_view kEntryResource = "Lua/BilliardsGameLogic/vanto/VantoScene.lua";
inline constexpr std::string_view kFirstScene = "Boot";

class BootTest : public FreshGameTest {
 protected:
  BootTest() : FreshGameTest(GameGenConfig::SetUpEnvironment) {}

  void SetUp() override {
    FreshGameTest::SetUp();
    WriteFile(app_.PackageBundlesPath() / OrvAssetConsts::OrvAssetBundleMainManifest,
              R"({"ABVersion": "1.0.0", "Details": {}})");
    engine::SceneManager::RegisterScene(std::string(kFirstScene), [](engine::Scene&) { BuildFirstScene(); });
  }

  void TearDown() override {
    player_.Quit();
    FreshGameTest::TearDown();
  }

  // The start-up object and the main camera with its script bridge, as the
  // game's first scene holds them.
  static std::shared_ptr<StartGame> BuildFirstScene() {
    auto camera = engine::GameObject::Create("Main Camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<engine::Camera>();
    camera->AddComponent<UILuaBridge>();
    return engine::GameObject::Create("StartGame")->AddComponent<StartGame>();
  }

  void SetEntry(const std::string& text) {
    WriteScriptBundle(app_.PackageBundlesPath(), std::string(kEntryResource), text);
  }

  // Runs frames until the global `name` exists (at most `limit` frames).
  bool RunUntilGlobal(const std::string& name, int limit = 10) {
    for (int i = 0; i < limit; ++i) {
      if (HasGlobal(name)) return true;
      player_.RunFrame();
    }
    return HasGlobal(name);
  }
  bool HasGlobal(const std::string& name) const {
    return LuaModule::HasInstance() && LuaModule::Instance()->ENV()->Globals().Get(name).has_value();
  }
  binding::LuaRef Global(const std::string& name) const { return *LuaModule::Instance()->ENV()->Globals().Get(name); }

  AppScope app_;
  LogSwitchesOn switches_;
  engine::Player player_{engine::PlayerOptions{50.0}};
};

}  // namespace orv::test
