#pragma once
// The game's process-wide state, returned to its start between tests: the
// main-thread queue drained, the Lua module's environment closed (scripts and
// bridges hold each other; closing breaks the cycles) and the singleton
// dropped, the environment setup replaced, no current game, a fresh engine,
// no scroll-list pool. Suites that link the Lua module use it.

#include <gtest/gtest.h>

#include "lua/LuaModule.h"

namespace orv::test {

void ResetGame(LuaModule::EnvironmentSetup setup = nullptr);

// A fixture whose tests start with ResetGame(setup), so the Lua module they
// create is set up that way, and end with ResetGame().
class FreshGameTest : public ::testing::Test {
 protected:
  explicit FreshGameTest(LuaModule::EnvironmentSetup setup = nullptr) : setup_(std::move(setup)) {}
  void SetUp() override { ResetGame(setup_); }
  void TearDown() override { ResetGame(); }

 private:
  LuaModule::EnvironmentSetup setup_;
};

}  // namespace orv::test
