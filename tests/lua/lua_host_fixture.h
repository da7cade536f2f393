#pragma once
// A fresh engine and script host per test: an app laid out in a temp folder,
// script files packed into real bundles of its package, an asset module and
// the Lua module made the current game's, and every environment closed again
// afterwards (scripts and bridges hold each other; closing breaks the cycles).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asset_fixtures.h"
#include "assets/OrvAssetConsts.h"
#include "assets/OrvAssetModule.h"
#include "base/OrvGameContext.h"
#include "binding/lua_env.h"
#include "binding/lua_ref.h"
#include "engine/main_thread_queue.h"
#include "engine/player.h"
#include "exposure/GameGenConfig.h"
#include "game_reset.h"
#include "lua/LuaModule.h"

namespace orv::test {

// The current game of these tests: only its two modules matter.
class HostGame : public IOrvGameContext {
 public:
  HostGame(std::shared_ptr<OrvAssetModule> assets, std::shared_ptr<LuaModule> lua)
      : assets_(std::move(assets)), lua_(std::move(lua)) {}
  bool IsGameDestroyed() const override { return false; }
  std::shared_ptr<OrvAssetModule> GetAssetModule() const override { return assets_; }
  std::shared_ptr<LuaModule> GetLuaModule() const override { return lua_; }

 private:
  std::shared_ptr<OrvAssetModule> assets_;
  std::shared_ptr<LuaModule> lua_;
};

class LuaHostTest : public FreshGameTest {
 protected:
  LuaHostTest() : FreshGameTest(GameGenConfig::SetUpEnvironment) {}

  void TearDown() override {
    // A module the test released is no longer the instance ResetGame closes.
    if (lua_) lua_->ENV()->Close();
    for (const auto& env : extraEnvs_) env->Close();
    lua_.reset();
    FreshGameTest::TearDown();
  }

  // A script file of the package, e.g. "Lua/LuaPart/ui/Panel.lua".
  void AddScript(const std::string& resourcePath, const std::string& text) {
    WriteScriptBundle(app_.PackageBundlesPath(), resourcePath, text);
  }

  // The package's bundle manifest, the asset module, the initialised Lua
  // module, and a current game holding both.
  void StartHost() {
    WriteFile(app_.PackageBundlesPath() / OrvAssetConsts::OrvAssetBundleMainManifest,
              R"({"ABVersion": "1.0.0", "Details": {}})");
    assets_ = std::make_shared<OrvAssetModule>();
    assets_->InitModule();
    lua_ = LuaModule::Instance();
    lua_->InitModule();
    OrvCurrentGame::Set(std::make_shared<HostGame>(assets_, lua_));
  }

  // Runs Lua text in the host's environment.
  binding::LuaResults Run(const std::string& code) { return lua_->DoString(code, "=test"); }
  binding::LuaTable Table(const std::string& expression) {
    return binding::LuaTable(Run("return " + expression).at(0));
  }
  // The strings of the Lua sequence `calls` (a global the test scripts fill).
  std::vector<std::string> Calls(const std::string& global = "calls") {
    std::vector<std::string> out;
    auto table = lua_->ENV()->Globals().GetTable(global);
    if (!table) return out;
    for (lua_Integer i = 1; i <= table->Length(); ++i) out.push_back(table->GetAt(i)->As<std::string>());
    return out;
  }
  // An environment that TearDown closes.
  std::shared_ptr<binding::LuaEnv> ExtraEnv() {
    extraEnvs_.push_back(binding::LuaEnv::Create());
    return extraEnvs_.back();
  }

  AppScope app_;
  LogSwitchesOn switches_;
  // 50 frames a second: one 0.02 s fixed step in every frame.
  engine::Player player_{engine::PlayerOptions{50.0}};
  std::shared_ptr<OrvAssetModule> assets_;
  std::shared_ptr<LuaModule> lua_;
  std::vector<std::shared_ptr<binding::LuaEnv>> extraEnvs_;
};

}  // namespace orv::test
