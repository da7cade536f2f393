// Fails one file-system call at a time, at every call of a journalled
// operation, with ENOSPC or EIO, and checks that the start-up repair then
// finishes the operation or finds it untouched.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "base/DurableFile.h"
#include "journal/OrvFileHelper.h"
#include "journal/OrvJournalledIO.h"
#include "journal/OrvStartupRepair.h"
#include "journal_test_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::test::journal;
using orv::test::LogCapture;
using orv::test::TempDir;

class FaultInjectionTest : public ::testing::Test {
 protected:
  // Removing the whole data folder also drops the journal of the previous round, so each round
  // starts without recorded work.
  void Reset() {
    fs::remove_all(data);
    fs::create_directories(data);
    WriteTree(temporary, source);
    WriteTree(updates, old);
  }
  bool NoLeftovers() const {
    for (const auto& e : fs::recursive_directory_iterator(data))
      if (e.path().filename().string().find(".tmp-") != std::string::npos) return false;
    return true;
  }
  void ExpectJournalEmpty() const {
    const auto journal = JournalText(data);
    EXPECT_TRUE(!journal || *journal == kEmptyJournal) << *journal;
  }
  // Runs op once to count its calls, then once per call with that call failing.
  template <typename Op, typename Check>
  void SweepEveryCall(Op op, Check check) {
    Reset();
    CountingFileOps counter;
    {
      // The scope ends with the operation, so only its own calls are counted, not those of the
      // setup or the checks.
      orv::ScopedFileOps installed(counter);
      ASSERT_TRUE(op());
    }
    std::set<MutatingCall> kinds;
    for (int n = 1; n <= counter.calls(); ++n) {
      for (const int error : {ENOSPC, EIO}) {
        SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(counter.calls()) + " fails with " +
                     std::to_string(error));
        Reset();
        FaultPlan plan(n, error);
        LogCapture log;
        bool ok;
        {
          // The fault covers the operation alone; the repair below runs after this scope, with
          // working file calls.
          orv::ScopedFileOps installed(plan);
          ok = op();
        }
        // If call n was never reached, the round would pass without testing anything. The next
        // line also dereferences this value.
        ASSERT_TRUE(plan.failed());
        kinds.insert(*plan.failed());
        // A failure is never silent: a false result or an error line tells of it.
        EXPECT_TRUE(!ok || !log.Errors().empty());
        OrvStartupRepair::Run({});
        check();
        ExpectJournalEmpty();
        EXPECT_TRUE(NoLeftovers());
        if (HasFailure()) return;
      }
    }
    // The operation must make calls of all eight kinds, so an operation or tree that never causes,
    // say, an Rmdir cannot be swept with this helper as it stands.
    for (MutatingCall kind : {MutatingCall::Create, MutatingCall::Write, MutatingCall::Fsync, MutatingCall::SyncFs,
                              MutatingCall::Rename, MutatingCall::Unlink, MutatingCall::Rmdir, MutatingCall::Mkdir}) {
      EXPECT_TRUE(kinds.count(kind)) << Name(kind) << " was never failed";
    }
  }

  // Order matters here: data needs dir, the layout needs data, and updates asks OrvStartupRepair
  // for its path, which must happen once the layout is set.
  MemoryTempDir dir{"orv-faults"};
  const fs::path data = dir / "data";
  ScopedAppLayout layout{data.string()};
  const std::string updates = OrvStartupRepair::UpdateDataPath();
  const std::string temporary = (data / "OrvGame/UpdatesTemporary").string();
  const TreeSnapshot source = MakeTree(24, 1);
  const TreeSnapshot old = MakeTree(8, 2);
};

TEST_F(FaultInjectionTest, JournalledMoveSurvivesAFailureAtEveryCall) {
  const TreeSnapshot merged = Merged(old, source);
  SweepEveryCall([&] { return OrvJournalledIO::Move(temporary, updates); },
                 [&] {
                   const TreeSnapshot target = Snapshot(updates);
                   // Old content in the target is accepted only with a complete source beside it;
                   // any other target must equal the full merge.
                   if (target == old)
                     EXPECT_EQ(Snapshot(temporary), source);
                   else
                     EXPECT_EQ(target, merged) << "the target is half moved";
                 });
}

TEST_F(FaultInjectionTest, JournalledDeleteSurvivesAFailureAtEveryCall) {
  SweepEveryCall([&] { return OrvJournalledIO::Delete(temporary); },
                 [&] {
                   const TreeSnapshot t = Snapshot(temporary);
                   // Whole, empty and missing are all accepted, since a failure may come before
                   // the delete is recorded or after; a partly deleted tree is not.
                   EXPECT_TRUE(t == source || t.empty() || t == kMissing) << t.size();
                 });
}

TEST_F(FaultInjectionTest, AReplayThatFailsIsFinishedAtTheNextStart) {
  const TreeSnapshot merged = Merged(old, source);
  // Gives each round a move that is recorded but not begun, which is what a replay has to pick up.
  const auto prepare = [&] {
    Reset();
    ASSERT_TRUE(OrvFileHelper::RecordIOOperation(temporary, updates, OrvIOOperations::MOVEFROM));
  };
  prepare();
  CountingFileOps counter;
  {
    orv::ScopedFileOps installed(counter);
    OrvStartupRepair::CheckUnfinishedIOOperations();
  }
  for (int n = 1; n <= counter.calls(); ++n) {
    SCOPED_TRACE("replay call " + std::to_string(n));
    prepare();
    FaultPlan plan(n, EIO);
    {
      orv::ScopedFileOps installed(plan);
      const auto report = OrvStartupRepair::CheckUnfinishedIOOperations();
      // The report must tell of a changed update folder even when the replay was cut short by the
      // fault.
      EXPECT_TRUE(report.changedUpdateFolder);
    }
    // This second replay runs without a fault and must finish the move. Unlike in the move test,
    // the old state is not accepted, because the operation was already in the journal.
    OrvStartupRepair::CheckUnfinishedIOOperations();
    EXPECT_EQ(Snapshot(updates), merged);
    ExpectJournalEmpty();
    if (HasFailure()) return;
  }
}

TEST_F(FaultInjectionTest, DurableWriteKeepsTheOldFileOnEveryFailure) {
  const std::string path = (dir / "file.txt").string();
  ASSERT_TRUE(orv::WriteFileDurably(path, "old").ok());
  CountingFileOps counter;
  {
    orv::ScopedFileOps installed(counter);
    ASSERT_TRUE(orv::WriteFileDurably(path, "new").ok());
  }
  // The number 5 is used again below to tell the last call from the rest, so a change in the
  // sequence of calls must be made in both places.
  ASSERT_EQ(counter.calls(), 5);  // create, write, fsync, rename, fsync of the folder
  for (int n = 1; n <= counter.calls(); ++n) {
    ASSERT_TRUE(orv::WriteFileDurably(path, "old").ok());
    FaultPlan plan(n, ENOSPC);
    orv::FileStatus status;
    {
      orv::ScopedFileOps installed(plan);
      status = orv::WriteFileDurably(path, "new");
    }
    // The caller gets the injected error even for call 5, where the new text is already in place:
    // an error does not prove that the old file is still there.
    EXPECT_EQ(status.code(), ENOSPC) << n;
    // Only a failed fsync of the folder comes after the rename.
    EXPECT_EQ(orv::test::ReadFile(path), n == 5 ? "new" : "old") << n;
    // This test never calls Reset, so the data folder is not created under dir, and a temporary
    // file left by a failed write would show up as a second entry.
    for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_EQ(e.path().filename(), "file.txt") << n;
  }
}

}  // namespace
