#pragma once
// A Lua environment set up as the player sets up its own (every exposure
// list of GameGenConfig), with the helpers of the Lua test fixture.

#include "exposure/GameGenConfig.h"
#include "lua_test.h"

namespace orv::test {

class ExposedLuaTest : public LuaTest {
 protected:
  ExposedLuaTest() : LuaTest(GameGenConfig::SetUpEnvironment) {}
};

}  // namespace orv::test
