#pragma once
// A Lua environment set up as the player sets up its own (every exposure
// list of GameGenConfig), and helpers to run script text in it.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "binding/binding.h"
#include "exposure/GameGenConfig.h"
#include "test_support.h"

namespace orv::test {

class ExposedLuaTest : public ::testing::Test {
 protected:
  ExposedLuaTest() : env_(binding::LuaEnv::Create(Options())) { GameGenConfig::SetUpEnvironment(env_); }

  // Scripts here may use files in the system's temporary folder, where the
  // tests' folders are made.
  static binding::LuaEnvOptions Options() {
    binding::LuaEnvOptions options;
    options.file_policy = binding::FolderPolicy([] {
      return std::vector<binding::FileRoot>{{std::filesystem::temp_directory_path().string(), true, "temporary"}};
    });
    return options;
  }

  binding::LuaResults Run(const std::string& code) { return env_->DoString(code, "=test"); }

  template <class T>
  T Eval(const std::string& expression) {
    binding::LuaResults r = Run("return " + expression);
    EXPECT_FALSE(r.empty()) << expression;
    return r.at(0).As<T>();
  }

  // The message of the Lua error the code raises ("" when it raises none).
  std::string ErrorOf(const std::string& code) {
    try {
      Run(code);
    } catch (const binding::LuaError& e) {
      return e.Message();
    }
    return "";
  }

  // Makes a Lua global holding the given bytes.
  void SetGlobal(const std::string& name, const std::string& bytes) { env_->Globals().Set(name, bytes); }

  std::shared_ptr<binding::LuaEnv> env_;
};

}  // namespace orv::test
