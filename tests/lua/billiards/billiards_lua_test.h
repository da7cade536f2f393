#pragma once
// A Lua environment set up as the game's (every exposed class registered) and
// helpers to compare what a script computes with the C++ call, bit for bit.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "binding/binding.h"
#include "exposure/GameGenConfig.h"

namespace billiards_lua_test {

class BilliardsLuaTest : public ::testing::Test {
 protected:
  BilliardsLuaTest() : env_(binding::LuaEnv::Create()) { GameGenConfig::SetUpEnvironment(env_); }

  binding::LuaResults Run(const std::string& code) { return env_->DoString(code, "=test"); }

  template <class T>
  T Eval(const std::string& code) {
    binding::LuaResults r = Run(code);
    EXPECT_FALSE(r.empty()) << code;
    return r.empty() ? T{} : r.at(0).As<T>();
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

  template <class T>
  void SetGlobal(const std::string& name, const T& value) {
    env_->Globals().Set(name, value);
  }

  std::shared_ptr<binding::LuaEnv> env_;
};

// Equal bit patterns: -0 differs from 0, and NaN equals NaN of the same bits.
inline ::testing::AssertionResult SameBits(double got, double expected) {
  if (std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(expected)) return ::testing::AssertionSuccess();
  char text[128];
  std::snprintf(text, sizeof text, "got %a, expected %a", got, expected);
  return ::testing::AssertionFailure() << text;
}

}  // namespace billiards_lua_test
