// What scripts can and cannot reach of the hashing, cipher, journal and
// platform classes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exposure/Exposure.h"
#include "exposure_test_support.h"

namespace {

using orv::test::ExposedLuaTest;

// Probes the Lua environment by name: listed classes must be tables, unlisted classes and
// native-only members must read as nil, and static helpers must run without an object. Two further
// tests look at the setup itself, one at the registration list and one at a second environment
// built with the same setup function. The name checks put each name into a small Lua expression
// and print it on failure.
class ExposureReachTest : public ExposedLuaTest {};

TEST_F(ExposureReachTest, ListedClassesAreGlobalsByTheirNames) {
  for (const char* name : {"OrvTool", "OrvHashHelper", "RSACHelp", "OrvFileHelper", "OrvIORecord", "OrvIOEntry",
                           "OrvIOOperations", "CallAndroid", "CalliOS", "OrvCrashLoopGuard"})
    EXPECT_EQ(Eval<std::string>(std::string("type(") + name + ")"), "table") << name;
}

TEST_F(ExposureReachTest, StaticHelpersNeedNoObject) {
  // The "return " in front turns each entry into a valid chunk. A bare field read such as
  // OrvFileHelper.TAG is not a Lua statement.
  for (const char* call :
       {"OrvTool.Base64Encode('a')", "OrvHashHelper.CalcMD5('a')", "OrvHashHelper.ConvertToHexString(1)",
        "OrvFileHelper.TAG", "CalliOS.GetiOSBuildCode()", "CallAndroid.CallAndroidJavaClassName"})
    EXPECT_NO_THROW(Run(std::string("return ") + call)) << call;
}

TEST_F(ExposureReachTest, UnlistedClassesAreNotOffered) {
  for (const char* name :
       {"XxteaCipher", "LuaFileDecryptor", "LuaFileEncryptor", "OrvLogHelper", "OrvPathHelper", "ObsoletePathHelper",
        "OrvJournalledIO", "OrvStartupRepair", "OrvVersion", "RSAKeyPair", "OrvIORecordParseError"})
    EXPECT_TRUE(Eval<bool>(std::string(name) + " == nil")) << name;
}

TEST_F(ExposureReachTest, NativeOnlyMembersAreNotBound) {
  // The last entry makes a record first, because ToJSON would be a member of an object and not of
  // the class table.
  for (const char* member :
       {"OrvHashHelper.CalcMD5ToULongArray", "OrvHashHelper.CalcMD5ToLongArray", "OrvHashHelper.ConvertMD5LongToString",
        "OrvHashHelper.ConvertMD5BytesToLongArray", "OrvHashHelper.CalcFileMD5", "OrvFileHelper.IORecordPath",
        "OrvIORecord.FromJSON", "OrvIORecord().ToJSON"})
    EXPECT_TRUE(Eval<bool>(std::string(member) + " == nil")) << member;
}

TEST_F(ExposureReachTest, EachAreaIsOnTheOwnClassesList) {
  const auto& list = GameGenConfig::CustomLuaCallMarnoc();
  for (auto* registration : {&exposure::RegisterCrypto, &exposure::RegisterJournal, &exposure::RegisterPlatform}) {
    // Registrations are compared by function address. A count of exactly 1 catches an area that is
    // missing as well as one listed twice.
    EXPECT_EQ(
        std::count_if(list.begin(), list.end(), [&](const ExposedTypes& t) { return t.Register == registration; }), 1);
  }
}

TEST_F(ExposureReachTest, ANewEnvironmentGetsTheClassesAgain) {
  auto second = binding::LuaEnv::Create();
  // The new environment gets its classes from this call, not from the fixture's environment. The
  // same hash from both shows that setup can be repeated within one process.
  GameGenConfig::SetUpEnvironment(second);
  EXPECT_EQ(second->DoString("return OrvHashHelper.CalcMD5('abc', true)").at(0).As<std::string>(),
            Eval<std::string>("OrvHashHelper.CalcMD5('abc', true)"));
}

}  // namespace
