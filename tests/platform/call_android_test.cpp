/*
 * Checks the C++ calls into the Java side of an Android player: reading package assets, versions,
 * store requests and static methods called by name. Most tests write a package zip to the path
 * that AppScope gives, then call CallAndroid and compare the result. Java failures arrive as
 * JavaError, carrying the Java class name and message. The remaining tests cover a missing or
 * incomplete package, a platform without Java, and the fixed iOS answers.
 */
#include <gtest/gtest.h>

#include "asset_fixtures.h"
#include "engine/zip_writer.h"
#include "java/android_player.h"
#include "java/java_object.h"
#include "java/jvm.h"
#include "platform/CallAndroid.h"
#include "platform/CalliOS.h"

namespace {

using engine::LogLevel;
using engine::RuntimePlatform;
using orv::java::JavaError;
using orv::java::JavaValue;
using orv::test::LogCapture;

// First in this file: the name needs no Java, so the VM is not running yet
// (each case runs in its own process under ctest).
TEST(CallAndroidTest, TheClassNameNeedsNoJava) {
  EXPECT_EQ(CallAndroid::CallAndroidJavaClassName, "com.quarvel.androidplugin.CallAndroid");
  EXPECT_FALSE(orv::java::Jvm::IsCreated());
}

// Gives each test an Android player with a small package already on disk. app_ is a member, so it
// is built before the constructor body runs and its path can be used there.
class CallAndroidPackageTest : public ::testing::Test {
 protected:
  CallAndroidPackageTest() {
    // Names are given as the tests later ask for them, without the "assets/" folder that a
    // hand-built zip has to spell out.
    orv::test::WritePackageZip(app_.PackageZipPath(),
                               {
                                   {"OrvBundles/OrvAssetBundleMainManifest.json", orv::test::Bytes("{}")},
                                   {"OrvBundles/empty.txt", {}},
                                   {"notes/4k.bin", std::vector<std::uint8_t>(4096, 7)},
                               });
  }
  orv::test::AppScope app_{RuntimePlatform::Android};
};

TEST_F(CallAndroidPackageTest, JcIsCreatedOnceAndKept) {
  const auto& first = CallAndroid::Jc();
  const auto& second = CallAndroid::Jc();
  // Equal addresses show that one object is kept, where equal values could also come from two
  // copies.
  EXPECT_EQ(&first, &second);
  EXPECT_TRUE(first == second);
  EXPECT_EQ(first.name(), "com.quarvel.androidplugin.CallAndroid");
}

TEST_F(CallAndroidPackageTest, ReadsFilesOfThePackageAndNoneForMissingOnes) {
  EXPECT_EQ(CallAndroid::GetBytesFromAssets("OrvBundles/OrvAssetBundleMainManifest.json"), orv::test::Bytes("{}"));
  EXPECT_EQ(CallAndroid::GetBytesFromAssets("notes/4k.bin"), std::vector<std::uint8_t>(4096, 7));
  // An empty file gives an empty vector, which differs from the nullopt given for a missing file
  // or, as below, for a folder.
  EXPECT_EQ(CallAndroid::GetBytesFromAssets("OrvBundles/empty.txt"), std::vector<std::uint8_t>{});
  EXPECT_EQ(CallAndroid::GetBytesFromAssets("OrvBundles/missing.json"), std::nullopt);
  EXPECT_EQ(CallAndroid::GetBytesFromAssets("OrvBundles"), std::nullopt);
  EXPECT_EQ(CallAndroid::GetBytesFromAssets("orv-package.properties"), std::nullopt) << "only the assets folder";
}

TEST_F(CallAndroidPackageTest, SeesThePackageReplacedOnDisk) {
  // This read opens the package before it is replaced, so the second read would miss a.txt if the
  // first package's contents were kept.
  EXPECT_EQ(CallAndroid::GetBytesFromAssets("a.txt"), std::nullopt);
  orv::test::WritePackageZip(app_.PackageZipPath(), {{"a.txt", orv::test::Bytes("new")}});
  EXPECT_EQ(CallAndroid::GetBytesFromAssets("a.txt"), orv::test::Bytes("new"));
}

TEST_F(CallAndroidPackageTest, VersionsComeFromThePackageManager) {
  EXPECT_EQ(CallAndroid::GetAndroidVersionCode(), 42);
  EXPECT_EQ(CallAndroid::GetAndroidVersionName(), "4.2.0");
}

TEST_F(CallAndroidPackageTest, AnIdentifierThePackageManagerDoesNotKnowIsAnError) {
  // Only the identifier changes while the package on disk stays as it was, so the lookup asks for
  // a name the package does not carry.
  auto layout = engine::Application::Layout();
  layout.identifier = "com.example.other";
  engine::Application::SetLayout(layout);
  try {
    CallAndroid::GetAndroidVersionCode();
    // Reached only when nothing was thrown. The try block is there because the tests below look
    // into the error, not just at its type.
    FAIL();
  } catch (const JavaError& e) {
    // The $ is how Java's binary names mark a nested class.
    EXPECT_EQ(e.JavaClassName(), "org.orv.player.OrvPackageManager$NameNotFoundException");
    EXPECT_EQ(e.JavaMessage(), "com.example.other");
  }
}

TEST_F(CallAndroidPackageTest, StoreRequestsAreRecordedAndLogged) {
  LogCapture log;
  CallAndroid::LaunchGooglePlay();
  CallAndroid::LaunchAppStore("com.quarvel.orvtest", "com.android.vending");
  // Calls the same Java method as LaunchAppStore, but by name with run-time values, and must log
  // in the same form.
  CallAndroid::CallAndroidStaticMethod("launchAppStore", {JavaValue{std::string("a")}, JavaValue{std::string("b")}});
  EXPECT_TRUE(log.Has(LogLevel::Info, "CallAndroid launchGooglePlay package[com.quarvel.orvtest]"));
  EXPECT_TRUE(log.Has(
      LogLevel::Info,
      "CallAndroid launchAppStore appPackageName[com.quarvel.orvtest] appStorePackageName[com.android.vending]"));
  EXPECT_TRUE(log.Has(LogLevel::Info, "CallAndroid launchAppStore appPackageName[a] appStorePackageName[b]"));
  const auto requests =
      CallAndroid::Jc().CallStatic<orv::java::LocalRef<jobjectArray>>("launchRequests", "()[Ljava/lang/String;");
  // One request from LaunchGooglePlay and two for launchAppStore, the last of them made by name.
  EXPECT_EQ(orv::java::Jvm::Env()->GetArrayLength(requests.get()), 3);
}

TEST_F(CallAndroidPackageTest, StaticMethodsByNameWithRunTimeArguments) {
  // The result type in the template argument counts towards the Java signature, as do the argument
  // values, so a different type here would look for a different method. The method name must match
  // the Java side letter for letter.
  EXPECT_EQ(CallAndroid::CallAndroidStaticMethod<std::optional<std::vector<std::uint8_t>>>(
                "getFromAssetss", {JavaValue{std::string("OrvBundles/OrvAssetBundleMainManifest.json")}}),
            orv::test::Bytes("{}"));
  try {
    CallAndroid::CallAndroidStaticMethod("noSuchMethod", {JavaValue{std::int32_t{1}}});
    FAIL();
  } catch (const JavaError& e) {
    EXPECT_EQ(e.JavaClassName(), "java.lang.NoSuchMethodError");
  }
}

// A failed first attempt must not stick: once the package is written, the same call in the same
// process succeeds.
TEST(CallAndroidFailureTest, AMissingPackageFailsAndALaterOneIsFound) {
  orv::test::AppScope app(RuntimePlatform::Android);
  try {
    CallAndroid::GetBytesFromAssets("a.txt");
    FAIL();
  } catch (const JavaError& e) {
    EXPECT_EQ(e.JavaClassName(), "java.io.FileNotFoundException");
  }
  orv::test::WritePackageZip(app.PackageZipPath(), {{"a.txt", orv::test::Bytes("a")}});
  EXPECT_EQ(CallAndroid::GetBytesFromAssets("a.txt"), orv::test::Bytes("a"));
}

TEST(CallAndroidFailureTest, APackageWithoutIdentityCannotStart) {
  orv::test::AppScope app(RuntimePlatform::Android);
  // Built by hand because this package must lack orv-package.properties; it still holds a readable
  // asset, so the missing identity alone causes the failure.
  engine::ZipWriter zip;
  zip.Add("assets/a.txt", orv::test::Bytes("a"));
  const auto bytes = zip.Finish(nullptr);
  orv::test::WriteFile(app.PackageZipPath(), std::string(bytes->begin(), bytes->end()));
  try {
    CallAndroid::GetAndroidVersionName();
    FAIL();
  } catch (const JavaError& e) {
    EXPECT_EQ(e.JavaClassName(), "java.io.IOException");
    EXPECT_NE(e.JavaMessage().find("has no orv-package.properties"), std::string::npos);
  }
}

TEST(CallAndroidFailureTest, EveryOperationFailsOffAndroid) {
  // Any platform other than Android would do for a refusal, but the message checked at the end
  // names this one.
  orv::test::AppScope app(RuntimePlatform::LinuxPlayer);
  EXPECT_THROW(CallAndroid::Jc(), JavaError);
  EXPECT_THROW(CallAndroid::GetBytesFromAssets("a"), JavaError);
  EXPECT_THROW(CallAndroid::LaunchGooglePlay(), JavaError);
  EXPECT_THROW(CallAndroid::LaunchAppStore("a", "b"), JavaError);
  EXPECT_THROW(CallAndroid::GetAndroidVersionCode(), JavaError);
  EXPECT_THROW(CallAndroid::GetAndroidVersionName(), JavaError);
  EXPECT_THROW(CallAndroid::CallAndroidStaticMethod("launchGooglePlay", {}), JavaError);
  // The message speaks of Jc although another method was called, which shows that the platform
  // check sits in Jc and the read goes through it.
  try {
    CallAndroid::GetBytesFromAssets("a");
  } catch (const JavaError& e) {
    EXPECT_STREQ(e.what(), "CallAndroid.Jc: no Android Java side on LinuxPlayer");
  }
}

// No AppScope is set up, since these answers depend on no package or platform.
TEST(CalliOSTest, GivesFixedAnswers) {
  EXPECT_EQ(CalliOS::GetiOSBuildCode(), -1);
  EXPECT_EQ(CalliOS::GetOSVersion(), 0.0f);
}

}  // namespace
