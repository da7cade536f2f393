#pragma once
// A fresh environment per test and helpers to run script text in it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "binding/binding.h"
#include "test_support.h"

namespace binding::test {

class LuaTest : public ::testing::Test {
 protected:
  LuaTest() : env_(LuaEnv::Create()) {}

  LuaResults Run(const std::string& code) { return env_->DoString(code, "=test"); }

  template <class T>
  T Eval(const std::string& expression) {
    LuaResults r = Run("return " + expression);
    EXPECT_FALSE(r.empty()) << expression;
    return r.at(0).As<T>();
  }

  // The message of the LuaError the code raises ("" when it raises none).
  std::string ErrorOf(const std::string& code) {
    try {
      Run(code);
    } catch (const LuaError& e) {
      return e.Message();
    }
    return "";
  }

  std::shared_ptr<LuaEnv> env_;
};

}  // namespace binding::test
