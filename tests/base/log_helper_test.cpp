/*
 * Checks which log messages pass the static switches, how they are tagged, and how a class's log
 * mark is looked up. A written message has the form "[tag]:text". The first test relies on the
 * switches having their initial values, so a test that flips them sets them back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/OrvLog.h"
#include "base/OrvLogHelper.h"
#include "test_support.h"

namespace {

using engine::LogLevel;
using orv::test::LogCapture;

namespace inner {
class TaggedLogger : public IOrvLogger {};
class DerivedLogger : public TaggedLogger {
 public:
  // Default construction marks the class with all levels. The base class has no such member.
  static constexpr OrvLog kOrvLog{};
};
}  // namespace inner

TEST(OrvLogHelperTest, InitialSwitchesWriteErrorsOnly) {
  LogCapture log;
  OrvLogHelper::Log("X", "info");
  OrvLogHelper::LogWarning("X", "warn");
  OrvLogHelper::LogError("X", "m");
  ASSERT_EQ(log.sink().Entries().size(), 1u);
  EXPECT_TRUE(log.Has(LogLevel::Error, "[X]:m"));
}

TEST(OrvLogHelperTest, EachSwitchGatesItsSeverity) {
  LogCapture log;
  OrvLogHelper::s_EnableLog = true;
  OrvLogHelper::s_EnableLogWarning = true;
  OrvLogHelper::s_EnableLogError = false;
  OrvLogHelper::Log("T", "a");
  OrvLogHelper::LogWarning("T", "b");
  OrvLogHelper::LogError("T", "c");
  // Set back before the checks, because the switches are static and later tests expect errors
  // only.
  OrvLogHelper::s_EnableLog = false;
  OrvLogHelper::s_EnableLogWarning = false;
  OrvLogHelper::s_EnableLogError = true;
  EXPECT_TRUE(log.Has(LogLevel::Info, "[T]:a"));
  EXPECT_TRUE(log.Has(LogLevel::Warning, "[T]:b"));
  EXPECT_TRUE(log.Errors().empty());
}

TEST(OrvLogHelperTest, ObjectOverloadsTagWithRuntimeClassShortName) {
  LogCapture log;
  inner::DerivedLogger derived;
  // Called through the base type, so the tag can only come from the run-time class; its namespaces
  // are dropped.
  const IOrvLogger& as_base = derived;
  OrvLogHelper::LogError(as_base, "boom");
  EXPECT_TRUE(log.Has(LogLevel::Error, "[DerivedLogger]:boom"));
}

TEST(OrvLogHelperTest, MarkIsReadFromTheClassItselfOnly) {
  EXPECT_EQ(GetOrvLogLevels<inner::DerivedLogger>(), OrvLogLevels::All);
  EXPECT_FALSE(GetOrvLogLevels<inner::TaggedLogger>().has_value());
  EXPECT_EQ(OrvLog(OrvLogLevels::LogError).LogLevels, OrvLogLevels::LogError);
}

}  // namespace
