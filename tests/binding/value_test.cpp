/*
 * Checks how arguments and results are converted between Lua and C++ when a script calls a bound
 * function. The fixture registers small one-parameter functions under the name V, and a list of
 * cases calls them from script text. The printed result or the error message ends up in the same
 * string, so successes and refusals are compared in the same way.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "lua_test.h"

namespace binding::test {
namespace {

using orv::test::LuaTest;

using ::testing::HasSubstr;

class ValueTest : public LuaTest {
 protected:
  // The base class constructor has run by now, so env_ already holds the environment that the
  // functions are registered in.
  ValueTest() {
    Namespace ns(env_, "V");
    // The number functions hand their argument back, so a case sees the conversion in both
    // directions. B, S, Bytes and Opt alter it, which shows that the value really reached C++.
    ns.Function("I8", [](std::int8_t v) { return v; })
        .Function("I32", [](std::int32_t v) { return v; })
        .Function("U32", [](std::uint32_t v) { return v; })
        .Function("I64", [](std::int64_t v) { return v; })
        .Function("U64", [](std::uint64_t v) { return v; })
        .Function("F", [](float v) { return v; })
        .Function("D", [](double v) { return v; })
        .Function("B", [](bool v) { return !v; })
        .Function("S", [](const std::string& v) { return v + "!"; })
        .Function("View", [](std::string_view v) { return v.size(); })
        .Function("Bytes",
                  [](std::vector<std::uint8_t> v) {
                    // The addition is done in int and cast back, so 255 wraps to 0.
                    for (auto& b : v) b = static_cast<std::uint8_t>(b + 1);
                    return v;
                  })
        .Function("Opt", [](std::optional<int> v) { return v ? std::optional<int>(*v * 10) : std::nullopt; })
        .Function("Sum", [](std::vector<double> v) {
          double s = 0;
          for (double d : v) s += d;
          return s;
        });
  }
};

// An error is written without its "test:1: " position, which the loop below strips.
struct Case {
  const char* call;
  const char* result_or_error;
};

TEST_F(ValueTest, NumbersAreCheckedForTypeAndRange) {
  // 2^63 is a float in Lua and one more than the largest int64, so I64 refuses it. U64 accepts it,
  // but a Lua integer cannot hold the result, so it comes back as a float and prints in exponent
  // form. I32 turns 3.0 into an integer, which prints as 3 and not 3.0.
  const Case cases[] = {
      {"V.I8(127)", "127"},
      {"V.I8(128)", "bad argument #1 to 'I8' (value 128 out of range for int8)"},
      {"V.I8(-129)", "bad argument #1 to 'I8' (value -129 out of range for int8)"},
      {"V.I32(3.0)", "3"},
      {"V.I32(3.5)", "bad argument #1 to 'I32' (number has no integer representation)"},
      {"V.I32(1/0)", "bad argument #1 to 'I32' (number has no integer representation)"},
      {"V.I32('3')", "bad argument #1 to 'I32' (number expected, got string)"},
      {"V.I32()", "bad argument #1 to 'I32' (number expected, got no value)"},
      {"V.I32(nil)", "bad argument #1 to 'I32' (number expected, got nil)"},
      {"V.U32(-1)", "bad argument #1 to 'U32' (value -1 out of range for uint32)"},
      {"V.U32(4294967295)", "4294967295"},
      {"V.U32(4294967296)", "bad argument #1 to 'U32' (value 4294967296 out of range for uint32)"},
      {"V.I64(math.mininteger)", "-9223372036854775808"},
      {"V.I64(2^63)", "bad argument #1 to 'I64' (value 9223372036854775808.000000 out of range for int64)"},
      {"V.U64(2^63)", "9.2233720368548e+18"},
      {"V.F(0.5)", "0.5"},
      {"V.D(true)", "bad argument #1 to 'D' (number expected, got boolean)"},
      {"V.B(false)", "true"},
      {"V.B(0)", "bad argument #1 to 'B' (boolean expected, got number)"},
      {"V.S('a')", "a!"},
      {"V.S(5)", "bad argument #1 to 'S' (string expected, got number)"},
      {"V.View('abc')", "3"},
      {"V.Bytes('\\0\\1')", "\x01\x02"},
      {"V.Opt(2)", "20"},
      {"V.Opt(nil)", "nil"},
      {"V.Opt()", "nil"},
      {"V.Opt('x')", "bad argument #1 to 'Opt' (number expected, got string)"},
      {"V.Sum({1, 2, 3.5})", "6.5"},
      {"V.Sum({1, 'x'})", "bad argument #1 to 'Sum' (element 2: number expected, got string)"},
      {"V.I32(1, 2)", "wrong number of arguments to 'I32' (expected 1, got 2)"},
  };
  for (const Case& c : cases) {
    std::string got;
    try {
      // tostring raises an error when it is given no value at all, so the "nil" expected from Opt
      // also shows that an empty optional returns a real nil.
      got = Run("return tostring(" + std::string(c.call) + ")").at(0).As<std::string>();
    } catch (const LuaError& e) {
      got = e.Message();
      // rfind with start 0 can match just at the beginning, so this is a prefix test; the prefix
      // is 8 characters long, which is what substr then drops.
      ASSERT_EQ(got.rfind("test:1: ", 0), 0u) << got;
      got = got.substr(8);
    }
    EXPECT_EQ(got, c.result_or_error) << c.call;
  }
}

TEST_F(ValueTest, BytesKeepEmbeddedZeros) {
  // 255 becomes 0 and 0 becomes 1. The expected string needs its explicit length 2, because a
  // literal starting with a zero byte would otherwise give an empty string.
  EXPECT_EQ(Eval<std::string>("V.Bytes('\\255\\0')"), std::string("\x00\x01", 2));
}

}  // namespace
}  // namespace binding::test
