// CallAndroid and CalliOS from real Lua where no Java runs: the fixed iOS
// answers, CallAndroid's failures off Android, and the checks of Java
// arguments that come before any Java call.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asset_fixtures.h"
#include "exposure_test_support.h"
#include "java/jvm.h"
#include "platform/CallAndroid.h"
#include "platform/CalliOS.h"

namespace {

using orv::test::ExposedLuaTest;
using ::testing::HasSubstr;

// Exercises the two platform classes on a machine without Java. The iOS calls return constants
// that must equal the C++ ones, while the Android calls must fail with an error naming the
// operation. Argument errors must come before the platform error, and the Android tests that call
// operations or read the class name also confirm that no Java machine was started.
class CalliOSExposureTest : public ExposedLuaTest {};

TEST_F(CalliOSExposureTest, GivesTheFixedAnswers) {
  // math.type tells the integer -1 from the float -1.0, which would pass a plain number
  // comparison.
  const auto r = Run("return CalliOS.GetiOSBuildCode(), math.type(CalliOS.GetiOSBuildCode()), CalliOS.GetOSVersion()");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].As<int>(), CalliOS::GetiOSBuildCode());
  EXPECT_EQ(r[0].As<int>(), -1);
  EXPECT_EQ(r[1].As<std::string>(), "integer");
  EXPECT_EQ(r[2].As<float>(), CalliOS::GetOSVersion());
  // Even a function that takes nothing rejects extra arguments instead of ignoring them.
  EXPECT_THAT(ErrorOf("CalliOS.GetiOSBuildCode(1)"), HasSubstr("wrong number of arguments to 'GetiOSBuildCode'"));
}

class CallAndroidOffAndroidTest : public ExposedLuaTest {
 protected:
  // Sets the platform whose name the expected messages contain, so the tests do not depend on the
  // machine they run on.
  orv::test::AppScope app_{engine::RuntimePlatform::LinuxPlayer};
};

TEST_F(CallAndroidOffAndroidTest, TheClassNameNeedsNoJava) {
  EXPECT_EQ(Eval<std::string>("CallAndroid.CallAndroidJavaClassName"), CallAndroid::CallAndroidJavaClassName);
  EXPECT_THAT(ErrorOf("CallAndroid.CallAndroidJavaClassName = 'x'"),
              HasSubstr("cannot set read-only 'CallAndroid.CallAndroidJavaClassName'"));
  // Reading or trying to set the constant must not start Java as a side effect.
  EXPECT_FALSE(orv::java::Jvm::IsCreated());
}

TEST_F(CallAndroidOffAndroidTest, EveryOperationFailsWithItsName) {
  struct Case {
    const char* code;
    const char* operation;
  };
  // The arguments here are all acceptable, so the missing Java side is the one reason left to
  // fail. Jc is a property, which shows that reads fail in the same way as calls.
  const std::vector<Case> cases = {
      {"return CallAndroid.Jc", "Jc"},
      {"CallAndroid.GetBytesFromAssets('OrvBundles/a.json')", "GetBytesFromAssets"},
      {"CallAndroid.LaunchGooglePlay()", "LaunchGooglePlay"},
      {"CallAndroid.LaunchAppStore('a', 'b')", "LaunchAppStore"},
      {"CallAndroid.GetAndroidVersionCode()", "GetAndroidVersionCode"},
      {"CallAndroid.GetAndroidVersionName()", "GetAndroidVersionName"},
      {"CallAndroid.CallAndroidStaticMethod('launchGooglePlay', {})", "CallAndroidStaticMethod"},
      {"CallAndroid.CallAndroidStaticMethodInt('m', {1})", "CallAndroidStaticMethodInt"},
      {"CallAndroid.CallAndroidStaticMethodBytes('m')", "CallAndroidStaticMethodBytes"},
  };
  for (const Case& c : cases) {
    const std::string message = ErrorOf(c.code);
    // The colon after the name makes the match exact: a message for CallAndroidStaticMethodInt
    // does not satisfy the case for CallAndroidStaticMethod.
    EXPECT_THAT(message, HasSubstr(std::string("CallAndroid.") + c.operation + ": ")) << c.code;
    EXPECT_THAT(message, HasSubstr("no Android Java side on LinuxPlayer")) << c.code;
  }
  // The whole text is compared because a match on a part would also accept a prefix that appears
  // twice.
  EXPECT_EQ(ErrorOf("return CallAndroid.Jc"), "test:1: CallAndroid.Jc: no Android Java side on LinuxPlayer")
      << "the operation is named once";
  EXPECT_FALSE(orv::java::Jvm::IsCreated());
}

TEST_F(CallAndroidOffAndroidTest, JavaArgumentsAreCheckedBeforeAnyJavaCall) {
  struct Case {
    const char* code;
    const char* message;
  };
  // On this platform a call with good arguments ends in the missing Java side error, so getting
  // these messages instead proves that the arguments are checked first. Elements count from 1. The
  // number limits are tried one step outside the int range: 2^31 is 2147483648, one above the
  // largest, and -2^31 - 1 is -2147483649, one below the smallest.
  const std::vector<Case> cases = {
      {"CallAndroid.CallAndroidStaticMethod('m', {1, {}})",
       "bad argument #2 to 'CallAndroidStaticMethod' (element 2: a table cannot be passed to Java)"},
      {"CallAndroid.CallAndroidStaticMethodString('m', {'a', print})",
       "bad argument #2 to 'CallAndroidStaticMethodString' (element 2: a function cannot be passed to Java)"},
      {"CallAndroid.CallAndroidStaticMethod('m', {1, nil, 3})",
       "(element 2: nil cannot be passed to Java; pass CallAndroid.JavaValue.Null() for a Java null)"},
      {"CallAndroid.CallAndroidStaticMethod('m', {2^31})",
       "(element 1: the number does not fit a Java int; pass CallAndroid.JavaValue.Long(n))"},
      {"CallAndroid.CallAndroidStaticMethod('m', {-2^31 - 1})", "(element 1: the number does not fit a Java int"},
      {"CallAndroid.CallAndroidStaticMethod('m', {OrvIOEntry()})",
       "(element 1: an object that is not a CallAndroid.JavaValue cannot be passed to Java)"},
      {"CallAndroid.CallAndroidStaticMethod('m', 'a')",
       "bad argument #2 to 'CallAndroidStaticMethod' (table expected, got string)"},
      {"CallAndroid.CallAndroidStaticMethod(nil, {})",
       "bad argument #1 to 'CallAndroidStaticMethod' (string expected, got nil)"},
      {"CallAndroid.CallAndroidStaticMethodLong()",
       "bad argument #1 to 'CallAndroidStaticMethodLong' (string expected, got no value)"},
      {"CallAndroid.JavaValue.Long(1.5)", "bad argument #1 to 'Long' (number has no integer representation)"},
      {"CallAndroid.JavaValue.Bytes(nil)", "bad argument #1 to 'Bytes' (string expected, got nil)"},
      {"CallAndroid.LaunchGooglePlay(1)", "wrong number of arguments to 'LaunchGooglePlay' (expected 0, got 1)"},
      {"CallAndroid.GetBytesFromAssets(1)", "bad argument #1 to 'GetBytesFromAssets' (string expected, got number)"},
      {"CallAndroid.LaunchAppStore('a')", "bad argument #2 to 'LaunchAppStore' (string expected, got no value)"},
  };
  for (const Case& c : cases) EXPECT_THAT(ErrorOf(c.code), HasSubstr(c.message)) << c.code;
  EXPECT_FALSE(orv::java::Jvm::IsCreated());
}

TEST_F(CallAndroidOffAndroidTest, TypedJavaValuesAreObjects) {
  // The pattern keeps the leading letters of each tostring result, which are the type name. Since
  // ipairs stops at the first nil, five names also show that Null() returns an object and not a
  // Lua nil.
  const auto r =
      Run("local J = CallAndroid.JavaValue\n"
          "local names = {}\n"
          "for _, v in ipairs({J.Bytes('x'), J.Long(1), J.Float(1.5), J.Double(2), J.Null()}) do\n"
          "  names[#names + 1] = tostring(v):match('^%a+')\n"
          "end\n"
          "return table.concat(names, ' ')");
  EXPECT_EQ(r.at(0).As<std::string>(), "JavaValue JavaValue JavaValue JavaValue JavaValue");
}

}  // namespace
