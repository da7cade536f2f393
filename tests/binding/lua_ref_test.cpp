/*
 * Exercises the C++ handles to Lua values: lookups in tables, calls of functions, conversion of
 * results, comparison, and the errors these raise. A test typically runs a chunk through the
 * fixture's Run, wraps result 0 in a LuaTable or LuaFunction and works through that handle from
 * C++. Failures inside Lua and failed conversions are expected as LuaError, and a value from a
 * second environment as ScriptError.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "lua_test.h"

namespace binding::test {
namespace {

using orv::test::LuaTest;

using ::testing::HasSubstr;

using LuaRefTest = LuaTest;

TEST_F(LuaRefTest, GetByNameGivesNoneWhenAbsentOrNotAFunction) {
  LuaTable t(Run("return { Update = function() end, count = 3, sub = {} }").at(0));
  EXPECT_TRUE(t.GetFunction("Update").has_value());
  EXPECT_FALSE(t.GetFunction("count").has_value());
  EXPECT_FALSE(t.GetFunction("Missing").has_value());
  EXPECT_FALSE(t.GetFunction("update").has_value());  // names are case-sensitive
  EXPECT_TRUE(t.GetTable("sub").has_value());
  EXPECT_FALSE(t.GetTable("count").has_value());
  EXPECT_EQ(t.Get("count")->As<int>(), 3);
}

// The instance table is empty and its metatable's __index is Base, so GetFunction reaches Start
// through the chain, while RawGet sees just the instance's own keys and finds nothing.
TEST_F(LuaRefTest, LookupsFollowInheritanceThroughIndex) {
  LuaTable instance(Run(R"(
    local Base = { Start = function(self) return 'base start' end }
    Base.__index = Base
    return setmetatable({}, Base))")
                        .at(0));
  std::optional<LuaFunction> start = instance.GetFunction("Start");
  ASSERT_TRUE(start.has_value());
  // Invoke adds no self of its own, so the instance is passed explicitly as the first argument.
  EXPECT_EQ(start->Invoke<std::string>(instance), "base start");
  EXPECT_FALSE(instance.RawGet("Start").has_value());
}

TEST_F(LuaRefTest, ErrorsInIndexMetamethodsBecomeLuaError) {
  LuaTable t(Run("return setmetatable({}, {__index = function() error('no lookups here') end})").at(0));
  try {
    t.Get("x");
    FAIL();
  } catch (const LuaError& e) {
    EXPECT_THAT(e.Message(), HasSubstr("no lookups here"));
  }
}

TEST_F(LuaRefTest, CallPassesArgumentsAndReturnsEveryResult) {
  // The trailing nil is a result of its own: the call must report 3 results, not 2.
  LuaFunction f(Run("return function(a, b, c) return a + b, c, nil end").at(0));
  LuaResults r = f.Call(1, 2.5, std::string("x"));
  ASSERT_EQ(r.size(), 3u);
  EXPECT_DOUBLE_EQ(r[0].As<double>(), 3.5);
  EXPECT_EQ(r[1].As<std::string>(), "x");
  EXPECT_TRUE(r[2].IsNil());
  // With c left out the function still returns three values; Invoke converts the first, 1 + 2 = 3.
  EXPECT_EQ(f.Invoke<double>(1, 2), 3.0);
  // CallWith takes existing references as arguments, here 3.5 + 3.5 = 7.
  LuaResults passed = f.CallWith({r[0], r[0], r[1]});
  EXPECT_EQ(passed[0].As<double>(), 7.0);
}

TEST_F(LuaRefTest, TablesAndFunctionsPassBackIntoLua) {
  LuaTable t(Run("return {}").at(0));
  t.Set("name", "ball");
  // SetAt uses Lua's own numbering, so index 1 is what the script reads as t[1]. The string key
  // "name" does not count towards the length, which stays 1.
  t.SetAt(1, true);
  LuaFunction f(Run("return function(t) return t.name, t[1], #t end").at(0));
  LuaResults r = f.Call(t);
  EXPECT_EQ(r[0].As<std::string>(), "ball");
  EXPECT_TRUE(r[1].As<bool>());
  EXPECT_EQ(t.Length(), 1);
}

TEST_F(LuaRefTest, ScriptErrorInACallCarriesMessageAndTraceback) {
  LuaFunction f(Run("return function(x) if x > 1 then error('too big: ' .. x) end end").at(0));
  try {
    f.Call(5);
    FAIL();
  } catch (const LuaError& e) {
    // The 5 has to arrive as a Lua integer; a float would be printed as 5.0.
    EXPECT_EQ(e.Message(), "test:1: too big: 5");
    EXPECT_THAT(e.Traceback(), HasSubstr("stack traceback:"));
  }
  EXPECT_NO_THROW(f.Call(0));  // the stack was restored
}

TEST_F(LuaRefTest, ResultConversionErrorsAreLuaErrors) {
  LuaFunction f(Run("return function() return 'text' end").at(0));
  try {
    f.Invoke<int>();
    FAIL();
  } catch (const LuaError& e) {
    // There is no "test:1:" prefix here, because the script has already returned when the
    // conversion to int fails.
    EXPECT_EQ(e.Message(), "bad result from Lua function (number expected, got string)");
  }
  // The braces matter: LuaTable(f) as a statement would declare a new variable f instead of
  // converting this one.
  EXPECT_THROW(LuaTable{f}, LuaError);
}

// One table returned twice is equal to itself, and a second empty table is not. Equal strings
// match by content, and two empty references match each other.
TEST_F(LuaRefTest, EqualityIsRawIdentity) {
  LuaResults r = Run("local t = {} return t, t, {}, 'a', 'a'");
  EXPECT_EQ(r[0], r[1]);
  EXPECT_FALSE(r[0] == r[2]);
  EXPECT_EQ(r[3], r[4]);
  EXPECT_EQ(LuaRef(), LuaRef());
}

TEST_F(LuaRefTest, ValuesOfOneEnvironmentDoNotMoveToAnother) {
  std::shared_ptr<LuaEnv> other = LuaEnv::Create();
  LuaTable foreign(other->DoString("return {}").at(0));
  // The function accepts any value, so the refusal comes from passing the argument, not from the
  // script.
  LuaFunction f(Run("return function(x) return x end").at(0));
  EXPECT_THROW(f.Call(foreign), ScriptError);
}

// ScriptCallback wraps a Lua function as a std::function: 21 goes in and 42 comes back as int. An
// error in the script leaves the std::function as LuaError, even where the signature returns void.
TEST_F(LuaRefTest, CallbackRoundTripsThroughScriptCallback) {
  LuaFunction doubler(Run("return function(x) return 2 * x end").at(0));
  std::function<int(int)> twice = ScriptCallback<int(int)>(doubler);
  EXPECT_EQ(twice(21), 42);
  LuaFunction raiser(Run("return function() error('cb failed') end").at(0));
  std::function<void()> failing = ScriptCallback<void()>(raiser);
  EXPECT_THROW(failing(), LuaError);
}

}  // namespace
}  // namespace binding::test
