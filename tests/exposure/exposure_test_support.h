#pragma once
// A Lua environment set up as the player sets up its own (every exposure
// list of GameGenConfig), with the helpers of the Lua test fixture.

#include <filesystem>
#include <vector>

#include "exposure/GameGenConfig.h"
#include "lua_test.h"

namespace orv::test {

class ExposedLuaTest : public LuaTest {
 protected:
  ExposedLuaTest() : LuaTest(GameGenConfig::SetUpEnvironment, Options()) {}

  // Scripts here may use files in the system's temporary folder, where the
  // tests' folders are made.
  static binding::LuaEnvOptions Options() {
    binding::LuaEnvOptions options;
    options.file_policy = binding::FolderPolicy([] {
      return std::vector<binding::FileRoot>{{std::filesystem::temp_directory_path().string(), true, "temporary"}};
    });
    return options;
  }
};

}  // namespace orv::test
