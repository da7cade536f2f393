// GameGenConfig's lists are the truth about what scripts reach: each entry
// names exactly the types its registration makes, every registration of
// src/exposure is on a list, the callback shapes are the ones the members
// take, and nothing on the black list is bound.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "binding/api.h"
#include "exposure/GameGenConfig.h"
#include "test_support.h"

namespace {

using Names = std::vector<std::string>;

// Checks the registration lists of GameGenConfig against what the bindings really make. Most of
// the tests start from this listing, which runs on a newly created environment and pairs each list
// entry with the types its registration produced. The test of the exposure folder works on source
// text instead, searching the .cpp definitions for names that the config must mention.
std::vector<GameGenConfig::ListedEntry> Listing() { return GameGenConfig::Listing(binding::LuaEnv::Create()); }

TEST(ExposureListsTest, EachEntryNamesExactlyTheTypesItRegisters) {
  for (const auto& listed : Listing()) {
    Names made;
    for (const auto& type : listed.types) made.push_back(type.name);
    Names named = listed.entry->types;
    std::sort(made.begin(), made.end());
    std::sort(named.begin(), named.end());
    // Both sides are sorted, so order does not matter, but a missing, extra or repeated name makes
    // the vectors differ.
    EXPECT_EQ(made, named) << listed.list->field << ": " << listed.entry->name;
  }
}

std::string ReadSource(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ExposureListsTest, EveryRegistrationOfTheExposureFolderIsOnAList) {
  const std::filesystem::path folder = orv::test::SourcePath("src/exposure");
  const std::string config = ReadSource(folder / "GameGenConfig.cpp");
  int found = 0;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    const std::string text = ReadSource(file.path());
    // Definitions read "\nvoid RegisterX(const Env& env) {".
    for (std::size_t at = text.find("\nvoid Register"); at != std::string::npos;
         at = text.find("\nvoid Register", at + 1)) {
      // The match begins at the line break, and "\nvoid " is 6 characters long, so start points at
      // the R of Register.
      const std::size_t start = at + 6;
      const std::size_t paren = text.find('(', start);
      // The 17 characters run through the space after the closing bracket. A declaration, which
      // has a semicolon there, is skipped.
      if (paren == std::string::npos || text.compare(paren, 17, "(const Env& env) ") != 0) continue;
      const std::string name = text.substr(start, paren - start);
      ++found;
      // The trailing comma makes the name match as a whole, so RegisterA is not found inside
      // RegisterAB.
      EXPECT_NE(config.find("&exposure::" + name + ","), std::string::npos)
          << name << " of " << file.path().filename() << " is on no list of GameGenConfig";
    }
  }
  // Without a minimum count, a change in how definitions are written would leave nothing to check
  // and the test would still pass.
  EXPECT_GT(found, 5);
}

TEST(ExposureListsTest, TheCallbackShapesAreThoseTheMembersTake) {
  std::vector<binding::ApiType> api;
  // The types of all lists are joined first, because the expected shapes cover them together.
  for (const auto& listed : Listing()) api.insert(api.end(), listed.types.begin(), listed.types.end());
  EXPECT_EQ(binding::CallbackShapes(api), GameGenConfig::MarnocCallLua());
}

TEST(ExposureListsTest, NothingOnTheBlackListIsBound) {
  std::set<std::string> bound;
  for (const auto& listed : Listing())
    for (const auto& type : listed.types)
      for (const auto& member : type.members) bound.insert(type.name + "." + member.name);
  // An empty black list would make the loop below pass without checking anything.
  EXPECT_FALSE(GameGenConfig::BlackList().empty());
  for (const std::string& member : GameGenConfig::BlackList()) EXPECT_EQ(bound.count(member), 0u) << member;
}

}  // namespace
