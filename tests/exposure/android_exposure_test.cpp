// CallAndroid from real Lua against the real Java side: the plug-in class and
// the package manager of an installed package laid out in a temp folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asset_fixtures.h"
#include "exposure_test_support.h"
#include "platform/CallAndroid.h"

namespace {

using engine::LogLevel;
using orv::test::ExposedLuaTest;
using ::testing::HasSubstr;

// Each test gets an Android application scope whose package zip holds JSON text, an empty file and
// three bytes that are not valid UTF-8.
class CallAndroidExposureTest : public ExposedLuaTest {
 protected:
  // Members are built before this body runs, so app_ can already give the zip path. The zip is
  // complete before a test body runs its first script.
  CallAndroidExposureTest() {
    orv::test::WritePackageZip(app_.PackageZipPath(),
                               {
                                   {"OrvBundles/OrvAssetBundleMainManifest.json", orv::test::Bytes("{}")},
                                   {"OrvBundles/empty.txt", {}},
                                   {"notes/bytes.bin", orv::test::Bytes(std::string("\0\1\xff", 3))},
                               });
  }
  orv::test::AppScope app_{engine::RuntimePlatform::Android};
};

TEST_F(CallAndroidExposureTest, ReadsFilesOfThePackage) {
  // Lua cuts a call in the middle of a list to one value but keeps all values of the last one. The
  // size of 4 therefore also shows that a missing file gives an explicit nil rather than no
  // result, while an empty file gives an empty string.
  const auto r =
      Run("return CallAndroid.GetBytesFromAssets('OrvBundles/OrvAssetBundleMainManifest.json'),\n"
          "       CallAndroid.GetBytesFromAssets('notes/bytes.bin'),\n"
          "       CallAndroid.GetBytesFromAssets('OrvBundles/empty.txt'),\n"
          "       CallAndroid.GetBytesFromAssets('OrvBundles/missing.json')");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].As<std::string>(), "{}");
  EXPECT_EQ(r[1].As<std::string>(), std::string("\0\1\xff", 3));
  EXPECT_EQ(r[2].As<std::string>(), "");
  EXPECT_TRUE(r[3].IsNil());
}

TEST_F(CallAndroidExposureTest, VersionsAndTheClassHandle) {
  // rawequal bypasses metamethods, so true means that both reads of Jc give the same object and
  // not merely an equal one.
  const auto r =
      Run("return CallAndroid.GetAndroidVersionCode(), CallAndroid.GetAndroidVersionName(),\n"
          "       rawequal(CallAndroid.Jc, CallAndroid.Jc), CallAndroid.Jc.Name");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].As<int>(), CallAndroid::GetAndroidVersionCode());
  // The line above compares two routes to the same value; the literal also catches both being
  // wrong together.
  EXPECT_EQ(r[0].As<int>(), 42);
  EXPECT_EQ(r[1].As<std::string>(), "4.2.0");
  EXPECT_TRUE(r[2].As<bool>()) << "one handle, kept";
  EXPECT_EQ(r[3].As<std::string>(), "com.quarvel.androidplugin.CallAndroid");
}

TEST_F(CallAndroidExposureTest, StoreCallsReachThePlugin) {
  // The capture has to exist before the script runs, since the checks below read the lines logged
  // during it.
  orv::test::LogCapture log;
  // The table's items become the Java arguments in order: 'a' is the app package, 'b' the store
  // package. Leaving the table out and passing an empty one both call the method without
  // arguments.
  Run("CallAndroid.LaunchGooglePlay()\n"
      "CallAndroid.LaunchAppStore('com.quarvel.orvtest', 'com.android.vending')\n"
      "CallAndroid.CallAndroidStaticMethod('launchAppStore', {'a', 'b'})\n"
      "CallAndroid.CallAndroidStaticMethod('launchGooglePlay')\n"
      "CallAndroid.CallAndroidStaticMethod('launchGooglePlay', {})");
  EXPECT_TRUE(log.Has(LogLevel::Info, "CallAndroid launchGooglePlay package[com.quarvel.orvtest]"));
  EXPECT_TRUE(log.Has(
      LogLevel::Info,
      "CallAndroid launchAppStore appPackageName[com.quarvel.orvtest] appStorePackageName[com.android.vending]"));
  EXPECT_TRUE(log.Has(LogLevel::Info, "CallAndroid launchAppStore appPackageName[a] appStorePackageName[b]"));
  // Has() is satisfied by one matching line, and three of the five calls log the same text.
  // Counting the lines, with each true adding 1, shows that every call arrived once.
  std::size_t requests = 0;
  for (const std::string& line : log.Infos()) requests += line.starts_with("CallAndroid launch");
  EXPECT_EQ(requests, 5u);
}

TEST_F(CallAndroidExposureTest, TheBytesFormReturnsWhatTheMethodGives) {
  const auto r =
      Run("return CallAndroid.CallAndroidStaticMethodBytes('getFromAssetss', {'notes/bytes.bin'}),\n"
          "       CallAndroid.CallAndroidStaticMethodBytes('getFromAssetss', {'no/such/file'})");
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].As<std::string>(), std::string("\0\1\xff", 3));
  EXPECT_TRUE(r[1].IsNil());
}

// The plug-in has no methods of these result types, so each typed form is seen
// by the Java signature it looks for.
TEST_F(CallAndroidExposureTest, EachTypedFormLooksForItsResultType) {
  struct Case {
    const char* function;
    // The JNI descriptor of the return type, which ends the method signature.
    const char* result;
  };
  const std::vector<Case> cases = {
      {"CallAndroidStaticMethod", "V"},
      {"CallAndroidStaticMethodBool", "Z"},
      {"CallAndroidStaticMethodInt", "I"},
      {"CallAndroidStaticMethodLong", "J"},
      {"CallAndroidStaticMethodFloat", "F"},
      {"CallAndroidStaticMethodDouble", "D"},
      {"CallAndroidStaticMethodString", "Ljava/lang/String;"},
  };
  for (const Case& c : cases) {
    // A JNI lookup matches the return type as well as the arguments. The string argument fits
    // getFromAssetss but these result types do not, so the lookup fails and its message shows the
    // signature: the Bool form asks for (Ljava/lang/String;)Z.
    const std::string message = ErrorOf(std::string("CallAndroid.") + c.function + "('getFromAssetss', {'a'})");
    EXPECT_THAT(message, HasSubstr(std::string("CallAndroid.") + c.function + ": ")) << c.function;
    EXPECT_THAT(message, HasSubstr(std::string("(Ljava/lang/String;)") + c.result)) << c.function;
  }
}

TEST_F(CallAndroidExposureTest, EachArgumentKindHasItsJavaType) {
  const std::string message = ErrorOf(
      "local J = CallAndroid.JavaValue\n"
      "CallAndroid.CallAndroidStaticMethod('noSuchMethod',\n"
      "  {'text', 7, true, 2.5, 3.0, J.Bytes('\\0\\1'), J.Long(5), J.Float(1.5), J.Double(2), J.Null()})");
  EXPECT_THAT(message, HasSubstr("CallAndroid.CallAndroidStaticMethod: "));
  EXPECT_THAT(message, HasSubstr("noSuchMethod"));
  EXPECT_THAT(message, HasSubstr("(Ljava/lang/String;IZDI[BJFDLjava/lang/Object;)V"));
}

TEST_F(CallAndroidExposureTest, JavaExceptionsReachTheScript) {
  // This copy keeps the rest of the layout and changes only the identifier, so the package manager
  // is asked for a package that is not installed and throws.
  auto layout = engine::Application::Layout();
  layout.identifier = "com.example.other";
  engine::Application::SetLayout(layout);
  EXPECT_THAT(ErrorOf("CallAndroid.GetAndroidVersionName()"),
              HasSubstr("org.orv.player.OrvPackageManager$NameNotFoundException"));
  EXPECT_THAT(ErrorOf("CallAndroid.GetAndroidVersionCode()"), HasSubstr("CallAndroid.GetAndroidVersionCode: "));
}

}  // namespace
