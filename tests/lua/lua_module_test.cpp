/*
 * Follows the Lua module from creation to release: its single instance, its initialisation,
 * running text and files, require, search paths and the closing of its environment. Tests that
 * read script files call StartHost first, which also makes the asset module and the current game.
 * DoFile and require both reach scripts through the file loader, so the same kinds of refusal and
 * log line are checked for both. Tests that release an instance close the environments themselves
 * or drain the main thread queue, since a released module is out of reach of the usual teardown
 * unless lua_ holds it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "binding/lua_error.h"
#include "engine/main_thread_queue.h"
#include "lua/LuaConst.h"
#include "lua/LuaModule.h"
#include "lua_host_fixture.h"

namespace {

using binding::LuaError;
using engine::LogLevel;
using orv::test::LuaHostTest;
using Strings = std::vector<std::string>;

constexpr std::string_view kLuaModuleTag = "[LuaModule]:";

// Builds a log line as the module writes it, with the tag directly before the message, so that
// whole lines can be compared.
std::string LuaModuleLine(std::string_view message) { return std::string(kLuaModuleTag) + std::string(message); }

// The number of module searchers of an environment (package.searchers).
lua_Integer SearcherCount(LuaModule& module) {
  return module.DoString(std::string_view("return #package.searchers")).at(0).As<lua_Integer>();
}

// The dumped function sets the global `ran`, which lets a test see whether the chunk was executed.
// The result is taken as bytes because a dump is binary data.
std::vector<std::uint8_t> PrecompiledChunk(LuaModule& module) {
  return module.DoString(std::string_view("return string.dump(function() ran = true return 1 end)"))
      .at(0)
      .As<std::vector<std::uint8_t>>();
}

class LuaModuleTest : public LuaHostTest {};

TEST_F(LuaModuleTest, InstanceIsMadeOnFirstReadWithAnEnvironmentAndNoLoader) {
  EXPECT_FALSE(LuaModule::HasInstance());
  auto module = LuaModule::Instance();
  ASSERT_TRUE(module);
  EXPECT_EQ(LuaModule::Instance(), module);
  ASSERT_TRUE(module->ENV());
  EXPECT_FALSE(module->ENV()->IsClosed());
  // The environment comes with the module, but the loader is made by InitModule, so this pointer
  // is null until then.
  EXPECT_EQ(module->FileLoader(), nullptr);
  EXPECT_FALSE(module->IsInitialized());
}

TEST_F(LuaModuleTest, AfterReleaseInstanceANewModuleHasANewEnvironmentAndNoLoader) {
  auto first = LuaModule::Instance();
  first->InitModule();
  // A marker for this environment: it must still read 7 through the first module and nil through
  // the second, which shows that they share no globals.
  first->DoString(std::string_view("kept = 7"));
  LuaModule::ReleaseInstance();
  EXPECT_FALSE(LuaModule::HasInstance());

  auto second = LuaModule::Instance();
  EXPECT_NE(second, first);
  EXPECT_NE(second->ENV(), first->ENV());
  EXPECT_EQ(second->FileLoader(), nullptr);
  EXPECT_FALSE(second->IsInitialized());
  // The released module stays usable by whoever still holds it.
  EXPECT_EQ(first->DoString(std::string_view("return kept")).at(0).As<int>(), 7);
  EXPECT_TRUE(second->DoString(std::string_view("return kept")).at(0).IsNil());
  // lua_ was not set in this test and `first` is no longer the instance, so its environment has to
  // be closed by hand.
  first->ENV()->Close();
  second->ENV()->Close();
}

TEST_F(LuaModuleTest, ReleaseInstanceIfReleasesOnlyTheModuleNamed) {
  auto old = LuaModule::Instance();
  LuaModule::ReleaseInstance();
  auto current = LuaModule::Instance();
  // `old` is still held, so the new module cannot have reused its address, and the pointer
  // comparison really tells the two apart.
  EXPECT_FALSE(LuaModule::ReleaseInstanceIf(old.get()));
  EXPECT_EQ(LuaModule::Instance(), current);
  EXPECT_TRUE(LuaModule::ReleaseInstanceIf(current.get()));
  EXPECT_FALSE(LuaModule::HasInstance());
  // With no instance left, even the pointer that was just released gives false.
  EXPECT_FALSE(LuaModule::ReleaseInstanceIf(current.get()));
  old->ENV()->Close();
  current->ENV()->Close();
}

TEST_F(LuaModuleTest, InitModuleTwiceMakesOneLoaderAndRegistersOneCustomLoader) {
  auto module = LuaModule::Instance();
  // Taken as a baseline, so the test depends on the increase by one and not on how many searchers
  // an environment starts with.
  const lua_Integer before = SearcherCount(*module);
  module->InitModule();
  BaseLuaFileLoader* loader = module->FileLoader();
  ASSERT_NE(loader, nullptr);
  EXPECT_TRUE(module->IsInitialized());
  EXPECT_EQ(loader->SearchPaths(), (Strings{"Pavex", "Lua/LuaPart", "Lua/BilliardsGameLogic"}));
  EXPECT_EQ(SearcherCount(*module), before + 1);

  // A repeated call must keep the same loader, its three folders and the one added searcher.
  module->InitModule();
  EXPECT_EQ(module->FileLoader(), loader);
  EXPECT_EQ(loader->SearchPaths().size(), 3u);
  EXPECT_EQ(SearcherCount(*module), before + 1);
}

TEST_F(LuaModuleTest, ChunkNamesStartWithAnAt) {
  // Lua shows a chunk name that starts with "@" as a file name in error positions; without it the
  // name would appear as [string "..."].
  EXPECT_EQ(LuaModule::LuaChunkName("vanto/VantoScene"), "@vanto/VantoScene");
  EXPECT_EQ(LuaModule::LuaChunkName(""), "@");
}

TEST_F(LuaModuleTest, DoStringRunsTextInTheGlobalEnvironmentUnderItsChunkName) {
  StartHost();
  const auto results = lua_->DoString(std::string_view("x = 2 return x + 1, 'two'"));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].As<int>(), 3);
  EXPECT_EQ(results[1].As<std::string>(), "two");
  // A chunk that returns nothing gives an empty result list, not a single nil.
  EXPECT_TRUE(lua_->DoString(std::string_view("y = 1")).empty());
  // x was assigned without `local`, so it is a global and outlives the chunk that set it.
  EXPECT_EQ(lua_->ENV()->Globals().Get("x")->As<int>(), 2);

  // An error's position shows the chunk name.
  const std::string source = "return select(2, pcall(error, 'here', 2))";
  EXPECT_EQ(lua_->DoString(std::string_view(source)).at(0).As<std::string>(), "[string \"LuaModule\"]:1: here");
  const std::vector<std::uint8_t> bytes(source.begin(), source.end());
  EXPECT_EQ(lua_->DoString(bytes, "@named").at(0).As<std::string>(), "named:1: here");

  try {
    lua_->DoString(std::string_view("error('stop here')"));
    FAIL() << "no error raised";
  } catch (const LuaError& e) {
    EXPECT_EQ(e.Message(), "[string \"LuaModule\"]:1: stop here");
    // The stack trace is kept apart from the message, which is why the message can be compared
    // exactly.
    EXPECT_NE(e.Traceback().find("stack traceback"), std::string::npos);
  }
}

TEST_F(LuaModuleTest, PrecompiledChunksAreRefusedEverywhere) {
  StartHost();
  const auto chunk = PrecompiledChunk(*lua_);
  // Lua's binary chunks start with this escape byte. Checking it makes sure that the refusals
  // below concern a real precompiled chunk.
  ASSERT_EQ(chunk.at(0), 0x1B);
  EXPECT_THROW(lua_->DoString(chunk, "@dumped"), LuaError);
  // From the package, through DoFile and through require.
  AddScript("Lua/LuaPart/dumped.lua", std::string(chunk.begin(), chunk.end()));
  try {
    lua_->DoFile("dumped");
    FAIL() << "a precompiled file ran";
  } catch (const LuaError& e) {
    EXPECT_NE(e.Message().find("precompiled"), std::string::npos) << e.Message();
  }
  // pcall turns the refusal into values: false first, then the error text.
  const auto viaRequire = Run("return pcall(require, 'dumped')");
  EXPECT_FALSE(viaRequire.at(0).As<bool>());
  EXPECT_NE(viaRequire.at(1).As<std::string>().find("precompiled chunks are refused"), std::string::npos);
  // And through the base library's own loaders.
  const auto viaLoad = Run("local f, err = load(string.dump(function() end)) return f == nil, err");
  EXPECT_TRUE(viaLoad.at(0).As<bool>());
  // The dumped body would have set `ran`, so nil shows that DoString, DoFile and require all
  // stopped before running it.
  EXPECT_TRUE(Run("return ran").at(0).IsNil());
}

TEST_F(LuaModuleTest, DoFileReadsThroughTheLoaderAndNamesTheChunkAfterTheFile) {
  StartHost();
  AddScript("Lua/BilliardsGameLogic/game/rules.lua", "return select(2, pcall(error, 'here', 2)), ...\n");
  const auto results = lua_->DoFile("game.rules");
  // The position carries the name as DoFile received it, dot included, and not the resource path
  // that the loader found.
  EXPECT_EQ(results.at(0).As<std::string>(), "game.rules:1: here");

  AddScript("Lua/LuaPart/game/broken.lua", "local x = nil\nreturn x.field\n");
  try {
    lua_->DoFile("game/broken");
    FAIL() << "no error raised";
  } catch (const LuaError& e) {
    // A name given with slashes keeps them, and the line is that of the script file: the nil index
    // stands on its second line.
    EXPECT_EQ(e.Message(), "game/broken:2: attempt to index a nil value (local 'x')");
  }
}

TEST_F(LuaModuleTest, AMissingFileLogsOneErrorNamingItAndRunsNothing) {
  StartHost();
  orv::test::LogCapture log;
  try {
    lua_->DoFile("no.such.file");
    FAIL() << "no error raised";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("no.such.file"), std::string::npos) << e.what();
  }
  // Exactly one error is expected, with the dotted name as it was passed in. The loader reports
  // the same miss at Info level and with slashes.
  EXPECT_EQ(log.Errors(), Strings{LuaModuleLine("LoadFileBuffer Cannot Read no.such.file: No such file or directory")});
  EXPECT_TRUE(log.Has(LogLevel::Info, "[RuntimeLuaFileLoader]:ReadLuaFile failed luaFileName[no/such/file]"));
}

TEST_F(LuaModuleTest, RequireGoesThroughTheCustomLoaderAndFallsBackToTheOtherSearchers) {
  StartHost();
  AddScript("Lua/LuaPart/util/strings.lua", "local M = {} function M.shout(s) return s:upper() .. '!' end return M");
  EXPECT_EQ(Run("return require('util.strings').shout('hi')").at(0).As<std::string>(), "HI!");
  // Loaded once: package.loaded keeps the module.
  EXPECT_TRUE(Run("return package.loaded['util.strings'] ~= nil").at(0).As<bool>());
  // Registers a module that exists in no folder, so the require that follows can succeed only
  // through another searcher.
  EXPECT_TRUE(Run("package.preload['pre'] = function() return 'preloaded' end return true").at(0).As<bool>());
  EXPECT_EQ(Run("return require('pre')").at(0).As<std::string>(), "preloaded");

  orv::test::LogCapture log;
  const auto missing = Run("return pcall(require, 'not.there')");
  EXPECT_FALSE(missing.at(0).As<bool>());
  // A miss in the custom loader does not end the search: require goes on and finishes with Lua's
  // own "not found" error.
  EXPECT_NE(missing.at(1).As<std::string>().find("module 'not.there' not found"), std::string::npos);
  // The custom loader receives the name as the script wrote it.
  EXPECT_TRUE(
      log.Has(LogLevel::Error, LuaModuleLine("LoadFileBuffer Cannot Read not.there: No such file or directory")));
}

TEST_F(LuaModuleTest, SearchPathsAddedThroughTheModuleGoLast) {
  StartHost();
  // The backslash is normalised on the way in, and adding "Pavex" again neither duplicates it nor
  // moves it from first place.
  lua_->AddSearchPath("Mods\\Extra");
  lua_->AddSearchPath("Pavex");
  EXPECT_EQ(lua_->FileLoader()->SearchPaths(),
            (Strings{"Pavex", "Lua/LuaPart", "Lua/BilliardsGameLogic", "Mods/Extra"}));
  AddScript("Mods/Extra/mod.lua", "return 'from the mod folder'");
  EXPECT_EQ(lua_->DoFile("mod").at(0).As<std::string>(), "from the mod folder");
  lua_->RemoveSeachPath("Mods/Extra");
  EXPECT_EQ(lua_->FileLoader()->SearchPaths().size(), 3u);
  // The bundle is still there, but its folder is no longer searched, so a file that ran a moment
  // ago now fails to load.
  EXPECT_THROW(lua_->DoFile("mod"), std::runtime_error);
}

TEST_F(LuaModuleTest, SearchPathsBeforeInitModuleChangeNothing) {
  auto module = LuaModule::Instance();
  // There is no loader to change yet. Both calls do nothing and "Early" is not remembered, so
  // InitModule leaves just its three default folders.
  module->AddSearchPath("Early");
  module->RemoveSeachPath("Early");
  module->InitModule();
  EXPECT_EQ(module->FileLoader()->SearchPaths().size(), 3u);
}

TEST_F(LuaModuleTest, AReleasedModulesEnvironmentStaysOpenForItsHoldersUntilTheFramesWorkIsDone) {
  // A weak pointer watches the environment without keeping it alive, while `kept` is a table that
  // does hold it.
  std::weak_ptr<binding::LuaEnv> env;
  std::optional<binding::LuaTable> kept;
  {
    auto module = LuaModule::Instance();
    module->InitModule();
    env = module->ENV();
    kept = binding::LuaTable(module->DoString(std::string_view("return { answer = 42 }")).at(0));
    LuaModule::ReleaseInstance();
  }
  // The module is gone; a table kept by C++ still reads until the queue drains.
  ASSERT_FALSE(env.expired());
  EXPECT_EQ(kept->Get("answer")->As<int>(), 42);
  // The environment is closed by work waiting in this queue and not at the moment the module goes
  // away, which gives C++ holders time to finish the frame.
  engine::MainThreadQueue::Drain();
  // Closed and destroyed are separate steps: `kept` still owns a share, so the object exists, but
  // reading through it now throws.
  ASSERT_FALSE(env.expired());
  EXPECT_TRUE(env.lock()->IsClosed());
  EXPECT_THROW(kept->Get("answer"), LuaError);
  kept.reset();
  EXPECT_TRUE(env.expired());
}

TEST_F(LuaModuleTest, AnEnvironmentScriptsHoldInACycleIsClosedOnceItsModuleIsGone) {
  std::weak_ptr<binding::LuaEnv> env;
  {
    auto module = LuaModule::Instance();
    env = module->ENV();
    // A C++ object owned by the script, holding one of the script's functions.
    module->DoString(std::string_view("held = ScrollCellIndexEvent() held:AddListener(function(i) last = i end)"));
    LuaModule::ReleaseInstance();
  }
  engine::MainThreadQueue::Drain();
  EXPECT_TRUE(env.expired());
}

TEST_F(LuaModuleTest, AHeldModuleKeepsItsEnvironmentOpen) {
  auto module = LuaModule::Instance();
  LuaModule::ReleaseInstance();
  engine::MainThreadQueue::Drain();
  // Releasing the instance drops just one owner. While `module` is held, draining the queue must
  // not close its environment.
  EXPECT_FALSE(module->ENV()->IsClosed());
  EXPECT_EQ(module->DoString(std::string_view("return 1 + 1")).at(0).As<int>(), 2);
  module->ENV()->Close();
}

TEST_F(LuaModuleTest, UpdateTicksTheEnvironment) {
  auto module = LuaModule::Instance();
  // Nothing refers to this table once the chunk ends, so its finalizer sets `collected` as soon as
  // the garbage collector reaches it.
  module->DoString(std::string_view("setmetatable({}, { __gc = function() collected = true end })"));
  // Collection may take many ticks, so the loop stops at the first sign of it; the limit of 2000
  // turns a missing collection into a failure instead of an endless loop.
  for (int i = 0; i < 2000 && module->DoString(std::string_view("return collected")).at(0).IsNil(); ++i)
    module->Update();
  EXPECT_TRUE(module->DoString(std::string_view("return collected")).at(0).As<bool>());
}

TEST_F(LuaModuleTest, EntryStartNeedsAMainCameraWithAScriptBridge) {
  StartHost();
  try {
    // StartHost sets up modules and a game but no camera, so starting the entry must throw, and
    // the exact message shows that the camera check was the cause.
    lua_->LoadLuaEntry();
    FAIL() << "the entry started without a main camera";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "StartVantoScene: there is no main camera");
  }
}

}  // namespace
