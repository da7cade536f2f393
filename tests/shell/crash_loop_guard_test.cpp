// The crash-loop guard inside one boot: the boot record it keeps, the update
// folder it sets aside after two unfinished boots, and what scripts read of it.
// tests/apps runs the same against real processes that crash.

#include <gtest/gtest.h>

#include <filesystem>

#include "boot_fixture.h"
#include "hostile_inputs.h"
#include "shell/OrvCrashLoopGuard.h"

namespace {

namespace fs = std::filesystem;
using orv::test::BootTest;

// tostring turns an absent folder into the text nil. A real nil would leave the field out of the
// table, and the test that reads it would have nothing to dereference.
constexpr std::string_view kReportingEntry = R"(
GuardReport = { aside = OrvCrashLoopGuard.UpdatesSetAside, folder = tostring(OrvCrashLoopGuard.SetAsideFolder),
                from = 'package' }
return {}
)";

// Adds a hand-written boot record and an update with its own entry to the booted app. Tests put
// both in place before BuildFirstScene, since the guard reads the record and decides on the update
// folder during the boot. The from field of GuardReport then tells which entry ran.
class CrashLoopGuardTest : public BootTest {
 protected:
  fs::path Record() const { return app_.PersistentPath() / OrvCrashLoopGuard::BootRecordName; }
  void WriteRecord(int unfinished) {
    orv::test::WriteFile(Record(), "{\"UnfinishedBoots\":" + std::to_string(unfinished) + "}");
  }
  // An update whose entry announces itself instead of the package's.
  void WriteUpdate() {
    // Uses the same resource name as the package's entry, so the two compete and the update's wins
    // while its folder is in use.
    orv::test::WriteScriptBundle(app_.UpdatePath(), std::string(orv::test::kEntryResource),
                                 "GuardReport = { from = 'update' } return {}");
  }
  std::string ReportFrom() { return binding::LuaTable(Global("GuardReport")).Get("from")->As<std::string>(); }
  void RunFrames(int count) {
    for (int i = 0; i < count; ++i) player_.RunFrame();
  }
};

TEST_F(CrashLoopGuardTest, ABootCountsUntilItsEntryHasRunItsFirstFrames) {
  SetEntry(std::string(kReportingEntry));
  BuildFirstScene();
  ASSERT_TRUE(RunUntilGlobal("GuardReport"));
  // No record existed, which counts as zero, and this boot is already counted when the entry has
  // run: 0 + 1 = 1.
  EXPECT_EQ(orv::test::ReadFile(Record()), R"({"UnfinishedBoots":1})");
  EXPECT_EQ(OrvCrashLoopGuard::ReadUnfinishedBoots(), 1);
  RunFrames(OrvCrashLoopGuard::FramesToReachBoot);
  EXPECT_EQ(orv::test::ReadFile(Record()), R"({"UnfinishedBoots":0})");
  const binding::LuaTable report(Global("GuardReport"));
  EXPECT_FALSE(report.Get("aside")->As<bool>());
  EXPECT_EQ(report.Get("folder")->As<std::string>(), "nil");
}

TEST_F(CrashLoopGuardTest, AnEntryThatFailsLeavesTheBootUnfinished) {
  WriteRecord(1);
  SetEntry("error('the entry is broken')");
  BuildFirstScene();
  // Runs five frames past the point where a good boot is cleared, so a count cleared by frames
  // alone would show.
  RunFrames(OrvCrashLoopGuard::FramesToReachBoot + 5);
  EXPECT_EQ(engine::Player::UnhandledExceptionCount(), 1u);
  player_.Quit();  // not an orderly end: the entry never started
  // The record held 1 and this boot added 1. Nothing cleared it, so the next boot will find 2.
  EXPECT_EQ(OrvCrashLoopGuard::ReadUnfinishedBoots(), 2);
}

TEST_F(CrashLoopGuardTest, OneUnfinishedBootKeepsTheUpdate) {
  WriteRecord(1);
  SetEntry(std::string(kReportingEntry));
  WriteUpdate();
  BuildFirstScene();
  ASSERT_TRUE(RunUntilGlobal("GuardReport"));
  EXPECT_EQ(ReportFrom(), "update");
  EXPECT_FALSE(OrvCrashLoopGuard::UpdatesSetAside());
  // The guard judges the count it finds at the start, here 1. This boot then raises it to 2
  // without setting the update aside.
  EXPECT_EQ(OrvCrashLoopGuard::ReadUnfinishedBoots(), 2);
}

TEST_F(CrashLoopGuardTest, AfterTwoUnfinishedBootsTheUpdateFolderIsSetAsideAndThePackageRuns) {
  WriteRecord(2);
  SetEntry(std::string(kReportingEntry));
  WriteUpdate();
  orv::test::LogCapture log;
  BuildFirstScene();
  ASSERT_TRUE(RunUntilGlobal("GuardReport"));
  EXPECT_EQ(ReportFrom(), "package");
  const binding::LuaTable report(Global("GuardReport"));
  EXPECT_TRUE(report.Get("aside")->As<bool>());
  const std::string aside = report.Get("folder")->As<std::string>();
  EXPECT_EQ(aside, OrvCrashLoopGuard::SetAsideFolder());
  // The new folder sits beside the old one, its path being the update path with a suffix added, so
  // the game no longer finds an update folder.
  EXPECT_TRUE(aside.starts_with(app_.UpdatePath().string() + ".setaside-")) << aside;
  EXPECT_FALSE(fs::exists(app_.UpdatePath()));
  EXPECT_FALSE(fs::is_empty(aside)) << "the update is kept for inspection";
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_EQ(log.Errors()[0], "[OrvCrashLoopGuard]:BootStarted unfinishedBoots[2] updates[" +
                                 app_.UpdatePath().string() +
                                 "] error[the last boots did not reach the entry script's first frames; the update "
                                 "folder is set aside and this boot runs from the package alone] aside[" +
                                 aside + "]");
  EXPECT_EQ(OrvCrashLoopGuard::ReadUnfinishedBoots(), 1) << "this boot counts afresh";
  RunFrames(OrvCrashLoopGuard::FramesToReachBoot);
  EXPECT_EQ(OrvCrashLoopGuard::ReadUnfinishedBoots(), 0);
}

TEST_F(CrashLoopGuardTest, ARecordThatCannotBeReadCountsAsNoneAndTheBootGoesOn) {
  // The second text is how the logged error must begin; an empty one means the value reads as zero
  // with no error. The first record is 19 characters long, so its missing value is reported at
  // offset 19. In the next, the fifth bracket, at offset 4, breaks the limit of four levels.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\"UnfinishedBoots\":", "Invalid value. (at offset 19)"},
      {orv::test::NestedJsonArrays(1000), "nesting deeper than 4 levels (at offset 4)"},
      {orv::test::NestedJsonArrays(), "not a boot record: over 4096 bytes"},
      {std::string(5000, ' ') + "{}", "not a boot record: over 4096 bytes"},
      {R"({"UnfinishedBoots":"many"})", ""},
      {R"({"UnfinishedBoots":-3})", ""},
  };
  for (const auto& [text, error] : cases) {
    orv::test::WriteFile(Record(), text);
    orv::test::LogCapture log;
    EXPECT_EQ(OrvCrashLoopGuard::ReadUnfinishedBoots(), 0) << error;
    if (error.empty()) {
      EXPECT_TRUE(log.Errors().empty());
    } else {
      ASSERT_EQ(log.Errors().size(), 1u) << error;
      EXPECT_NE(log.Errors()[0].find("ReadBootRecord path[" + Record().string() + "] error[" + error),
                std::string::npos)
          << log.Errors()[0].substr(0, 300);
    }
  }
  // The record still holds the last case, -3, which counts as 0. The update therefore stays in
  // use, and this boot makes the count 1.
  SetEntry(std::string(kReportingEntry));
  WriteUpdate();
  BuildFirstScene();
  ASSERT_TRUE(RunUntilGlobal("GuardReport"));
  EXPECT_EQ(ReportFrom(), "update");
  EXPECT_EQ(OrvCrashLoopGuard::ReadUnfinishedBoots(), 1);
}

}  // namespace
