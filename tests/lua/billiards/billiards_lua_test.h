#pragma once
// A Lua environment set up as the game's (every exposed class registered),
// the helpers of the Lua test fixture, and a comparison of what a script
// computes with the C++ call, bit for bit.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "exposure/GameGenConfig.h"
#include "lua_test.h"

namespace billiards_lua_test {

class BilliardsLuaTest : public orv::test::LuaTest {
 protected:
  BilliardsLuaTest() : LuaTest(GameGenConfig::SetUpEnvironment) {}
};

// Equal bit patterns: -0 differs from 0, and NaN equals NaN of the same bits.
inline ::testing::AssertionResult SameBits(double got, double expected) {
  if (std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(expected)) return ::testing::AssertionSuccess();
  char text[128];
  std::snprintf(text, sizeof text, "got %a, expected %a", got, expected);
  return ::testing::AssertionFailure() << text;
}

}  // namespace billiards_lua_test
