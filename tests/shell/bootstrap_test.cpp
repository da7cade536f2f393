/*
 * Boots the game in a temporary app and checks what waking, the init sequence, teardown and a
 * script restart leave behind. Usually a test sets an entry script, builds the first scene, which
 * wakes StartGame at once, and then advances frames by hand until the entry has run. Results come
 * back through Lua globals read from the current LuaModule, or through captured log lines. The
 * module has shared ownership, so several tests keep their own pointer to it or to its environment
 * and inspect it after the game has let go.
 */
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/OrvAssetModule.h"
#include "base/OrvRuntimeSettings.h"
#include "boot_fixture.h"
#include "engine/application.h"
#include "engine/destroy.h"
#include "engine/engine_reset.h"
#include "engine/screen.h"
#include "engine/time.h"
#include "journal/OrvFileHelper.h"
#include "lua/LuaBehaviour.h"
#include "lua/scroll/RecyclingPoolManager.h"
#include "shell/QuendaObjectExtensions.h"
#include "shell/RebootHelper.h"

namespace {

namespace fs = std::filesystem;
using engine::LogLevel;
using orv::test::BootTest;
using orv::test::LogCapture;
using Strings = std::vector<std::string>;

constexpr std::string_view kBanner =
    "==========================================InitGame==========================================";

// Writes each digest byte as two lower-case hex digits, 64 in total, of which the device report
// test compares the first twelve.
std::string Sha256Hex(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  std::string hex;
  for (unsigned char byte : digest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return hex;
}

int Count(const Strings& lines, std::string_view line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), std::string(line)));
}

// The entry notes the frame it ran in and what the three repairs left.
constexpr std::string_view kProbeEntry = R"(
local function exists(path)
  local f = io.open(path, "rb")
  if f then f:close() return true end
  return false
end
local data = Engine.Application.persistentDataPath
BootProbe = {
  frame = Engine.Time.frameCount,
  journalReplayed = not exists(data .. "/stale/junk.txt"),
  obsoleteRemoved = not exists(data .. "/Updates/OrvTest/Version.txt"),
  updatesEmptied = not exists(data .. "/OrvTest/Updates/old.txt"),
}
return {}
)";

TEST_F(BootTest, TheEntryStartsTwoFramesAfterWakeAndAfterTheThreeRepairs) {
  const fs::path data = app_.PersistentPath();
  orv::test::WriteFile(data / "stale/junk.txt", "left by a crash");
  // The journal entry asks for the stale folder to be removed. The probe expects its file to be
  // gone when the entry runs, so the replay has to come before the scripts start.
  ASSERT_TRUE(
      OrvFileHelper::RecordIOOperation((data / "stale").string(), (data / "stale").string(), OrvIOOperations::REMOVE));
  orv::test::WriteFile(data / "Updates/OrvTest/Version.txt", "old layout");
  // Version 0.9.0 is below the 1.0.0 manifest that SetUp puts in the package, which is why old.txt
  // has to go.
  orv::test::WriteFile(app_.UpdatePath() / OrvAssetConsts::OrvAssetBundleMainManifest,
                       R"({"ABVersion": "0.9.0", "Details": {}})");
  orv::test::WriteFile(app_.UpdatePath() / "old.txt", "older than the package");
  SetEntry(std::string(kProbeEntry));

  // Read before the scene is built, because adding StartGame wakes it straight away, as the
  // Instance check after it shows.
  const int wakeFrame = engine::Time::frameCount();
  auto game = BuildFirstScene();
  EXPECT_EQ(OrvGame::Instance(), game);
  for (int frame = 1; frame <= 1; ++frame) {
    player_.RunFrame();
    EXPECT_FALSE(HasGlobal("BootProbe")) << "frame " << frame;
  }
  ASSERT_TRUE(RunUntilGlobal("BootProbe"));
  const binding::LuaTable probe(Global("BootProbe"));
  // With a wake in frame 0 the entry may run in frame 2 at the earliest; a lower bound leaves room
  // for a slower boot.
  EXPECT_GE(probe.Get("frame")->As<int>(), wakeFrame + 2);
  EXPECT_TRUE(probe.Get("journalReplayed")->As<bool>());
  EXPECT_TRUE(probe.Get("obsoleteRemoved")->As<bool>());
  EXPECT_TRUE(probe.Get("updatesEmptied")->As<bool>());
  EXPECT_EQ(engine::Player::UnhandledExceptionCount(), 0u);
}

TEST_F(BootTest, WakeSetsUpTheGameAndTheScreenNeverSleeps) {
  SetEntry("Booted = true return {}");
  // Starts from another value, so that NeverSleep below can only come from the wake.
  engine::Screen::SetSleepTimeout(engine::SleepTimeout::SystemSetting);
  auto game = BuildFirstScene();
  EXPECT_EQ(OrvGame::Instance(), game);
  ASSERT_TRUE(game->AssetModule());
  ASSERT_TRUE(game->LuaModule());
  EXPECT_EQ(game->LuaModule(), LuaModule::Instance());
  EXPECT_EQ(engine::Screen::sleepTimeout(), engine::SleepTimeout::NeverSleep);
  EXPECT_EQ(game->gameObject()->scene(), engine::SceneManager::PersistentScene());
  // Waking makes the module but does not initialise it. That happens during the first frame, so
  // code running in between must not expect the module to be ready.
  EXPECT_FALSE(game->LuaModule()->IsInitialized());
  player_.RunFrame();
  EXPECT_TRUE(game->LuaModule()->IsInitialized());
  EXPECT_TRUE(game->AssetModule()->CacheLoadedAssetFromAssetBundle());
  ASSERT_TRUE(RunUntilGlobal("Booted"));
}

TEST_F(BootTest, TheDeviceReportIsWrittenOnlyInADevelopmentBuildWithTheIdentifierHashed) {
  SetEntry("return {}");
  const std::string identifier = "device-0123456789-secret";
  for (const bool development : {false, true}) {
    engine::AppLayout layout = engine::Application::Layout();
    layout.is_development_build = development;
    layout.device.unique_identifier = identifier;
    // The report is written while the game wakes, and no frame is run here, so the layout has to
    // be in place before the scene is built.
    engine::Application::SetLayout(layout);
    LogCapture log;
    auto game = BuildFirstScene();
    const Strings infos = log.Infos();
    if (!development) {
      EXPECT_EQ(Count(infos, kBanner), 0);
    } else {
      ASSERT_EQ(Count(infos, kBanner), 2);
      const auto first = std::find(infos.begin(), infos.end(), std::string(kBanner));
      const auto last = std::find(first + 1, infos.end(), std::string(kBanner));
      // The first banner is at offset 0, the values at 1 to 9 and the second banner at 10, hence a
      // distance of ten.
      EXPECT_EQ(last - first, 10) << "nine value lines between the banners";
      EXPECT_NE(
          std::find(first, last,
                    "deviceUniqueIdentifier (SHA-256, first 12 hex digits) = " + Sha256Hex(identifier).substr(0, 12)),
          last);
    }
    // In both kinds of build the raw identifier must stay out of the info log; only its shortened
    // hash may appear.
    for (const auto& line : infos) EXPECT_EQ(line.find(identifier), std::string::npos) << line;
    engine::DestroyImmediate(game->gameObject());
  }
}

TEST_F(BootTest, AnInitialisedLuaModuleIsLeftAloneWhileTheAssetModuleStillInitialises) {
  SetEntry("return {}");
  auto module = LuaModule::Instance();
  module->InitModule();
  BaseLuaFileLoader* loader = module->FileLoader();
  // The loader pointer and this searcher count are taken before the game wakes. Finding both
  // unchanged after the boot shows that the module was not set up a second time.
  const auto searchers = module->DoString(std::string_view("return #package.searchers")).at(0).As<int>();
  module->AddSearchPath("Mods");

  auto game = BuildFirstScene();
  player_.RunFrame();
  EXPECT_EQ(game->LuaModule(), module);
  EXPECT_EQ(module->FileLoader(), loader);
  // Mods and the three paths that were there before it; a list built anew would have lost Mods.
  EXPECT_EQ(loader->SearchPaths().size(), 4u);
  EXPECT_EQ(module->DoString(std::string_view("return #package.searchers")).at(0).As<int>(), searchers);
  EXPECT_TRUE(game->AssetModule()->CacheLoadedAssetFromAssetBundle());
  EXPECT_EQ(game->AssetModule()->OrderedLoadAssetPolicies().size(), 1u);
}

TEST_F(BootTest, QuitThenDestroyReleasesTheModulesOnce) {
  SetEntry("Booted = true return {}");
  auto game = BuildFirstScene();
  ASSERT_TRUE(RunUntilGlobal("Booted"));
  // This pointer keeps the module alive once quitting has dropped the game's reference and the
  // singleton's.
  auto module = game->LuaModule();
  LogCapture log;
  player_.Quit();
  EXPECT_EQ(Count(log.Infos(), "[OrvAssetModule]:ReleaseAllPolicies(unloadAllLoadedObjects[False])"), 1);
  EXPECT_FALSE(game->LuaModule());
  EXPECT_FALSE(game->AssetModule());
  EXPECT_FALSE(LuaModule::HasInstance());
  EXPECT_TRUE(QuendaObjectExtensions::IsDestroyed(game->gameObject()));
  // The released module stays usable by whoever still holds it.
  EXPECT_EQ(module->DoString(std::string_view("return Booted")).at(0).As<bool>(), true);
  // Quitting has already torn the game down, so disposing again must not release anything twice:
  // the release line stays at one.
  game->Dispose();
  EXPECT_EQ(Count(log.Infos(), "[OrvAssetModule]:ReleaseAllPolicies(unloadAllLoadedObjects[False])"), 1);
  module->ENV()->Close();
}

TEST_F(BootTest, StartGameTeardownReleasesThePoolsAndItsOwnObject) {
  SetEntry("return {}");
  auto game = BuildFirstScene();
  player_.RunFrames(3);
  auto pools = RecyclingPoolManager::GetOrCreateInstance();
  auto idle = engine::GameObject::Create("IdleCell");
  pools->Give("Cell", idle);
  player_.Quit();
  EXPECT_TRUE(pools->IsApplicationQuitting());
  EXPECT_EQ(pools->IdleCount(), 0u);
  EXPECT_TRUE(engine::IsNull(idle));
  EXPECT_TRUE(engine::IsNull(game->gameObject()));

  // Dispose on its own (a script's call) also removes the object.
  RecyclingPoolManager::ResetInstance();
  engine::ResetEngine();
  engine::Player second;
  auto other = BuildFirstScene();
  other->Dispose();
  second.RunFrame();
  EXPECT_TRUE(engine::IsNull(other->gameObject()));
  // Tearing down a game must not create a pool manager as a side effect. GetInstance is used
  // because GetOrCreateInstance would make one itself.
  EXPECT_FALSE(RecyclingPoolManager::GetInstance());
  second.Quit();
}

TEST_F(BootTest, ATornDownGameReadsAsDestroyedAndFailsClearlyFromScripts) {
  SetEntry("return {}");
  auto game = BuildFirstScene();
  player_.RunFrames(3);
  auto env = game->LuaModule()->ENV();
  engine::Destroy(game->gameObject());
  player_.RunFrame();
  // Instance goes on returning the torn-down game, so a non-null result says nothing about whether
  // it is alive; callers have to ask IsDestroyed.
  ASSERT_EQ(OrvGame::Instance(), game);
  EXPECT_TRUE(QuendaObjectExtensions::IsDestroyed(OrvGame::Instance()));
  EXPECT_TRUE(OrvCurrentGame::Get()->IsGameDestroyed());

  // pcall turns the script error into plain values: result 0 is the destroyed test, result 1 is
  // false because reading LuaModule failed, and result 2 is the error message.
  const auto results = env->DoString(R"(
    local game = OrvGame.Instance
    local ok, err = pcall(function() return game.LuaModule end)
    return QuendaObjectExtensions.IsDestroyed(game), ok, err)",
                                     "=probe");
  EXPECT_TRUE(results.at(0).As<bool>());
  EXPECT_FALSE(results.at(1).As<bool>());
  EXPECT_NE(results.at(2).As<std::string>().find("attempt to use a destroyed"), std::string::npos)
      << results.at(2).As<std::string>();
  EXPECT_NE(results.at(2).As<std::string>().find("'LuaModule'"), std::string::npos);
  env->Close();
}

TEST_F(BootTest, AnOldGamesTeardownLeavesTheNewerGamesLuaModule) {
  SetEntry("return {}");
  auto oldGame = BuildFirstScene();
  player_.RunFrames(3);
  auto oldModule = oldGame->LuaModule();
  // The scripts restart: the module is released and a new game wakes.
  LuaModule::ReleaseInstance();
  auto newGame = engine::GameObject::Create("StartGame2")->AddComponent<StartGame>();
  auto newModule = newGame->LuaModule();
  // If both games shared one module, the checks after the old game's destruction would prove
  // nothing.
  ASSERT_NE(newModule, oldModule);
  engine::Destroy(oldGame->gameObject());
  player_.RunFrames(3);
  EXPECT_TRUE(LuaModule::HasInstance());
  EXPECT_EQ(LuaModule::Instance(), newModule);
  EXPECT_EQ(newGame->LuaModule(), newModule);
  EXPECT_EQ(OrvGame::Instance(), newGame);
  oldModule->ENV()->Close();
}

TEST_F(BootTest, AfterDisposeTheFrameTickDoesNothing) {
  SetEntry("return {}");
  auto game = BuildFirstScene();
  player_.RunFrames(3);
  auto env = game->LuaModule()->ENV();
  game->Dispose();
  player_.RunFrames(2);
  EXPECT_EQ(engine::Player::UnhandledExceptionCount(), 0u);
  env->Close();
}

// Restarts the game the way the scripts do: the kept objects go back to the
// scene, the first scene loads again, a new game boots with a new module.
TEST_F(BootTest, EveryRestartReleasesTheOldEnvironment) {
  // The listener is a script function held by a C++ object, which a script global holds in turn.
  // References thus run across both languages, and a restart has to release them too, or the old
  // environment would stay alive.
  SetEntry(R"(
    local root = Engine.GameObject("SceneRoot")
    local scene = {}
    LuaBehaviour.Create(root, scene):PreloadLuaFunctionAndSetEnabled("Update")
    function scene:Update(behaviour) self.frames = (self.frames or 0) + 1 end
    -- A C++ object that scripts own, holding a script function.
    CellEvent = ScrollCellIndexEvent()
    CellEvent:AddListener(function(idx) scene.last = idx end)
    Booted = true
    return scene)");
  BuildFirstScene();
  // Weak pointers watch the environments without owning them; a shared pointer here would itself
  // keep each one from expiring.
  std::vector<std::weak_ptr<binding::LuaEnv>> environments;
  for (int restart = 0; restart < 3; ++restart) {
    // HasGlobal looks in the current module, so from the second round on Booted has to come from a
    // newly booted environment, the earlier one having expired.
    ASSERT_TRUE(RunUntilGlobal("Booted")) << "restart " << restart;
    environments.push_back(LuaModule::Instance()->ENV());
    // Passing nullopt means no white list, so the running game is itself among the objects moved
    // back and goes with the old scene.
    RebootHelper::UndoDontDestoryOnLoadObjectsMark(RebootHelper::RetriveDontDestroyOnLoadObjects(std::nullopt));
    engine::SceneManager::LoadScene(orv::test::kFirstScene);
    player_.RunFrames(2);
    EXPECT_TRUE(environments.back().expired()) << "restart " << restart;
  }
  EXPECT_EQ(engine::Player::UnhandledExceptionCount(), 0u);
}

TEST_F(BootTest, AMissingMainCameraEndsTheInitSequenceWithOneError) {
  SetEntry("Booted = true return {}");
  // Builds the start-up object alone, without the camera that BuildFirstScene would add.
  auto game = engine::GameObject::Create("StartGame")->AddComponent<StartGame>();
  LogCapture log;
  player_.RunFrames(4);
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_NE(log.Errors()[0].find("StartVantoScene: there is no main camera"), std::string::npos) << log.Errors()[0];
  EXPECT_EQ(engine::Player::UnhandledExceptionCount(), 1u);
  EXPECT_FALSE(HasGlobal("Booted"));
  // The game still ticks and tears down normally.
  player_.RunFrames(2);
  // The count is still one: the failed sequence is not tried again in later frames.
  EXPECT_EQ(engine::Player::UnhandledExceptionCount(), 1u);
}

// The error names the file, every resource and bundle name tried, and both
// places bundles are looked for.
TEST_F(BootTest, AMissingEntryScriptNamesTheFileAndWhereItWasLookedFor) {
  auto game = BuildFirstScene();
  LogCapture log;
  player_.RunFrames(4);
  const std::string updates =
      engine::Application::persistentDataPath() + "/" + engine::Application::productName() + "/Updates";
  const std::string package = engine::Application::streamingAssetsPath() + "/OrvBundles";
  // The whole list is compared, so an extra error fails as well. The expected bundle names are the
  // resource names in lower case, with each dot written as -orvdot- and a bytes ending:
  // VantoScene.lua becomes vantoscene-orvdot-lua-orvdot-bytes.
  EXPECT_EQ(
      log.Errors(),
      (Strings{"[LuaModule]:LoadFileBuffer Cannot Read vanto/VantoScene: No such file or directory",
               "DoFile cannot read script file [vanto/VantoScene]: looked for Pavex/vanto/VantoScene.lua, "
               "Lua/LuaPart/vanto/VantoScene.lua, Lua/BilliardsGameLogic/vanto/VantoScene.lua (the bundles "
               "pavex/vanto/vantoscene-orvdot-lua-orvdot-bytes, lua/luapart/vanto/vantoscene-orvdot-lua-orvdot-"
               "bytes, lua/billiardsgamelogic/vanto/vantoscene-orvdot-lua-orvdot-bytes) in the update folder [" +
                   updates + "], then the package [" + package + "] (step sequence of StartGame on 'StartGame')"}));
}

TEST_F(BootTest, RuntimeFlagsStartOffAndWhatScriptsSetReachesTheAssetModule) {
  // The table is filled before the assignment runs, so Flags holds the starting values and not the
  // one the script sets.
  SetEntry(
      "Flags = { OrvRuntimeSettings.skipVantoCheck, OrvRuntimeSettings.skipPhpUpdateBroadcast }\n"
      "OrvRuntimeSettings.skipVantoCheck = true\nreturn {}");
  // The flag is static and outlives this test, so its value is kept here and put back at the end.
  const bool vanto = OrvRuntimeSettings::skipVantoCheck;
  BuildFirstScene();
  ASSERT_TRUE(RunUntilGlobal("Flags"));
  const binding::LuaTable flags(Global("Flags"));
  EXPECT_FALSE(flags.GetAt(1)->As<bool>());
  EXPECT_FALSE(flags.GetAt(2)->As<bool>());
  EXPECT_TRUE(OrvRuntimeSettings::skipVantoCheck);
  // Running InitSettings again must not reset what a script has set.
  OrvRuntimeSettings::InitSettings();
  EXPECT_TRUE(OrvRuntimeSettings::skipVantoCheck);

  // A missing bundle manifest is now only a warning for the asset module.
  fs::remove(app_.PackageBundlesPath() / OrvAssetConsts::OrvAssetBundleMainManifest);
  LogCapture log;
  OrvAssetModule().InitModule();
  const std::string missing = "[OrvAssetModule]:LoadOrvAssetBundleManifest failed manifestName[" +
                              std::string(OrvAssetConsts::OrvAssetBundleMainManifest) + "]";
  EXPECT_TRUE(log.Has(LogLevel::Warning, missing));
  EXPECT_FALSE(log.Has(LogLevel::Error, missing));
  OrvRuntimeSettings::skipVantoCheck = vanto;
}

}  // namespace
