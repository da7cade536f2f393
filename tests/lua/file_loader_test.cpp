/*
 * Checks how the runtime file loader turns a script name into resource paths, tries its folders in
 * order and hands the bytes it finds to the decoder and the loaded callback. Scripts are packed
 * with AddScript, and Read turns the loader's answer into a string that can be compared. Where the
 * order of attempts matters, a recording policy stands in front of the asset module's own policies
 * and writes to a list shared with the fixture. StartHost or StartRecording has to run before
 * Read, because lua_ is empty until then.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/OrvMuggleLoadAssetPolicy.h"
#include "lua/RuntimeLuaFileLoader.h"
#include "lua_host_fixture.h"

namespace {

using engine::LogLevel;
using orv::test::LuaHostTest;
using Strings = std::vector<std::string>;

// Records every resource the asset module is asked for and lets the next
// policy (the real bundle policy) answer.
class RecordingPolicy : public OrvMuggleLoadAssetPolicy {
 public:
  // The list is shared because the policy moves into the asset module, while the fixture goes on
  // reading and clearing the same list.
  RecordingPolicy(OrvAssetModule& module, std::shared_ptr<Strings> asked)
      : OrvMuggleLoadAssetPolicy(module), asked_(std::move(asked)) {}
  bool LoadAsset(std::string_view resourceName, std::optional<std::string_view> assetName,
                 const engine::TypeInfo* assetType, std::shared_ptr<engine::Object>& loadedAsset) override {
    // Recorded before the base class answers, so a miss is listed as well as a hit.
    asked_->emplace_back(resourceName);
    return OrvMuggleLoadAssetPolicy::LoadAsset(resourceName, assetName, assetType, loadedAsset);
  }
  bool LoadAssetTyped(std::string_view resourceName, std::optional<std::string_view> assetName,
                      const engine::TypeInfo& assetType, std::shared_ptr<engine::Object>& loadedAsset) override {
    // The typed entry point records too, so the list does not depend on which of the two the
    // loader uses.
    asked_->emplace_back(resourceName);
    return OrvMuggleLoadAssetPolicy::LoadAssetTyped(resourceName, assetName, assetType, loadedAsset);
  }

 private:
  std::shared_ptr<Strings> asked_;
};

// The base loader's folder list, on its own.
class ListOnlyLoader : public BaseLuaFileLoader {
 public:
  using BaseLuaFileLoader::BaseLuaFileLoader;
  // Finds nothing for any name; the test of the folder list never reads a file.
  std::optional<std::vector<std::uint8_t>> ReadLuaFile(const std::string&) override { return std::nullopt; }
};

class FileLoaderTest : public LuaHostTest {
 protected:
  // StartHost comes first because it makes the asset module; the recorder then goes to the front,
  // ahead of the policies already there.
  void StartRecording() {
    StartHost();
    auto& policies = assets_->OrderedLoadAssetPolicies();
    policies.insert(policies.begin(), std::make_unique<RecordingPolicy>(*assets_, asked_));
  }
  std::string Read(const std::string& name) {
    auto bytes = lua_->FileLoader()->ReadLuaFile(name);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<none>";
  }
  std::shared_ptr<Strings> asked_ = std::make_shared<Strings>();
};

TEST_F(FileLoaderTest, AddAndRemoveSearchPaths) {
  auto module = LuaModule::Instance();
  // Built by hand on a module without InitModule, so the list starts empty instead of with the
  // default folders.
  ListOnlyLoader loader(*module);
  EXPECT_TRUE(loader.SearchPaths().empty());
  EXPECT_TRUE(loader.AddSearchPath("Lua\\Mods\\Extra"));
  EXPECT_EQ(loader.SearchPaths(), Strings{"Lua/Mods/Extra"});
  // Backslashes become slashes before the comparison, so both spellings are one folder. A
  // duplicate returns false and adds nothing, even when the front is asked for.
  EXPECT_FALSE(loader.AddSearchPath("Lua/Mods/Extra"));
  EXPECT_FALSE(loader.AddSearchPath("Lua\\Mods\\Extra", true));
  EXPECT_EQ(loader.SearchPaths(), Strings{"Lua/Mods/Extra"});
  EXPECT_TRUE(loader.AddSearchPath("Second"));
  // With true the folder goes to the front; without it, as with "Second", it goes to the end.
  EXPECT_TRUE(loader.AddSearchPath("First", true));
  EXPECT_EQ(loader.SearchPaths(), (Strings{"First", "Lua/Mods/Extra", "Second"}));
  // Comparison is exact: case and trailing separators count.
  EXPECT_TRUE(loader.AddSearchPath("first"));
  EXPECT_FALSE(loader.RemoveSearchPath("Absent"));
  // Removal normalises separators as well, so the backslash spelling removes the entry and the
  // slash spelling then finds nothing left to remove.
  EXPECT_TRUE(loader.RemoveSearchPath("Lua\\Mods\\Extra"));
  EXPECT_FALSE(loader.RemoveSearchPath("Lua/Mods/Extra"));
  EXPECT_EQ(loader.SearchPaths(), (Strings{"First", "Second", "first"}));
}

TEST_F(FileLoaderTest, ADottedNameIsLookedForInEachFolderInTurnUntilTheFirstHit) {
  AddScript("Lua/BilliardsGameLogic/a/b.lua", "return 'game'");
  StartRecording();
  EXPECT_EQ(Read("a.b"), "return 'game'");
  // The dot becomes a slash and ".lua" is appended, giving a/b.lua, which misses in two folders
  // and is found in the third.
  EXPECT_EQ(*asked_, (Strings{"Pavex/a/b.lua", "Lua/LuaPart/a/b.lua", "Lua/BilliardsGameLogic/a/b.lua"}));

  asked_->clear();
  AddScript("Pavex/a/c.lua", "return 'pavex'");
  EXPECT_EQ(Read("a/c"), "return 'pavex'");
  // The hit in the first folder ends the search, so the other two are not asked.
  EXPECT_EQ(*asked_, Strings{"Pavex/a/c.lua"});
}

TEST_F(FileLoaderTest, TheFirstFolderHoldingTheFileWins) {
  struct Case {
    std::vector<std::string> folders;
    std::string expected;
  };
  // Each script's text names its own folder, so the result tells which copy was read. In case 1
  // all three folders hold case1/file.lua and Pavex, first in the search order, must win.
  const std::vector<Case> cases = {
      {{"Lua/LuaPart", "Lua/BilliardsGameLogic"}, "Lua/LuaPart"},
      {{"Pavex", "Lua/LuaPart", "Lua/BilliardsGameLogic"}, "Pavex"},
      {{"Pavex", "Lua/BilliardsGameLogic"}, "Pavex"},
      {{"Lua/BilliardsGameLogic"}, "Lua/BilliardsGameLogic"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string name = "case" + std::to_string(i) + "/file";
    for (const auto& folder : cases[i].folders) AddScript(folder + "/" + name + ".lua", "return '" + folder + "'");
  }
  StartHost();
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(Read("case" + std::to_string(i) + ".file"), "return '" + cases[i].expected + "'") << "case " << i;
}

TEST_F(FileLoaderTest, ASuccessfulReadIsLoggedDecodedAndReported) {
  AddScript("Lua/LuaPart/ui/panel.lua", "plain text");
  StartHost();
  Strings reported;
  std::vector<LuaFileSourceType> types;
  auto* loader = lua_->FileLoader();
  loader->SetOnLuaFileLoadedCallback([&](const std::string& name, const std::string& path, LuaFileSourceType type) {
    reported.push_back(name + " " + path);
    types.push_back(type);
  });
  // The decoder receives the bytes by reference and may replace them, so the prefix must show up
  // in what Read returns.
  loader->SetFileDataDecoder([](std::optional<std::vector<std::uint8_t>>& bytes) {
    const std::string text = "decoded:" + std::string(bytes->begin(), bytes->end());
    bytes = std::vector<std::uint8_t>(text.begin(), text.end());
  });
  orv::test::LogCapture log;
  EXPECT_EQ(Read("ui.panel"), "decoded:plain text");
  // The callback is given the name with slashes, and the resource path with folder and extension.
  EXPECT_EQ(reported, Strings{"ui/panel Lua/LuaPart/ui/panel.lua"});
  EXPECT_EQ(types, std::vector<LuaFileSourceType>{LuaFileSourceType::AssetBundle});
  EXPECT_TRUE(log.Has(LogLevel::Info,
                      "[RuntimeLuaFileLoader]:ReadLuaFile succeed luaFileName[ui/panel] "
                      "resourceName[Lua/LuaPart/ui/panel.lua]"));

  // A decoder that gives up leaves nothing; cleared hooks leave the bytes alone.
  loader->SetFileDataDecoder([](std::optional<std::vector<std::uint8_t>>& bytes) { bytes.reset(); });
  EXPECT_EQ(Read("ui.panel"), "<none>");
  loader->SetFileDataDecoder(nullptr);
  loader->SetOnLuaFileLoadedCallback(nullptr);
  EXPECT_EQ(Read("ui.panel"), "plain text");
  // Three reads gave two reports: the one whose decoder dropped the bytes was still reported, and
  // the last ran without a callback.
  EXPECT_EQ(reported.size(), 2u);
}

TEST_F(FileLoaderTest, TheModulesDecoderPassesPlainTextThrough) {
  AddScript("Lua/LuaPart/plain.lua", "return 'as written'");
  StartHost();
  EXPECT_EQ(Read("plain"), "return 'as written'");
}

TEST_F(FileLoaderTest, WithoutACurrentGameEveryLookupMisses) {
  AddScript("Lua/LuaPart/here.lua", "return 1");
  StartHost();
  // Proves that the script is readable first, so the misses below come from the change of game.
  ASSERT_EQ(Read("here"), "return 1");

  orv::test::LogCapture log;
  OrvCurrentGame::Set(nullptr);
  EXPECT_EQ(Read("here"), "<none>");
  EXPECT_TRUE(log.Has(LogLevel::Info, "[RuntimeLuaFileLoader]:ReadLuaFile failed luaFileName[here]"));

  // A game whose asset module was cleared by its teardown.
  OrvCurrentGame::Set(std::make_shared<orv::test::HostGame>(nullptr, lua_));
  // Here a current game exists but its asset module is null, which must also end as a miss.
  EXPECT_EQ(Read("here"), "<none>");
}

TEST_F(FileLoaderTest, SearchPathsChangedByTheCallbackApplyToTheNextRead) {
  AddScript("Lua/LuaPart/x.lua", "return 'x'");
  StartRecording();
  auto* loader = lua_->FileLoader();
  // The callback edits the folder list from inside a read. That read has already tried Pavex, so
  // it asks for two paths, and the next one asks for just one.
  loader->SetOnLuaFileLoadedCallback(
      [loader](const std::string&, const std::string&, LuaFileSourceType) { loader->RemoveSearchPath("Pavex"); });
  EXPECT_EQ(Read("x"), "return 'x'");
  EXPECT_EQ(*asked_, (Strings{"Pavex/x.lua", "Lua/LuaPart/x.lua"}));
  asked_->clear();
  EXPECT_EQ(Read("x"), "return 'x'");
  EXPECT_EQ(*asked_, Strings{"Lua/LuaPart/x.lua"});
}

}  // namespace
