#pragma once
// The Lua test fixture: a fresh environment per test (set up as the test
// asks, e.g. with every exposure list), and helpers to run script text in it.
// Header-only, so only suites that link the binding layer include it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "binding/binding.h"
#include "test_support.h"

namespace orv::test {

class LuaTest : public ::testing::Test {
 protected:
  using EnvironmentSetup = std::function<void(const std::shared_ptr<binding::LuaEnv>&)>;

  explicit LuaTest(const EnvironmentSetup& setup = nullptr, binding::LuaEnvOptions options = {})
      : env_(binding::LuaEnv::Create(std::move(options))) {
    if (setup) setup(env_);
  }

  binding::LuaResults Run(const std::string& code) { return env_->DoString(code, "=test"); }

  // The value of one expression.
  template <class T>
  T Eval(const std::string& expression) {
    return Result<T>("return " + expression);
  }

  // The first result of a chunk; a test failure and T{} when it returns none.
  template <class T>
  T Result(const std::string& code) {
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

}  // namespace orv::test
