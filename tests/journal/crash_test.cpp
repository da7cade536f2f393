// Kills a process in the middle of journalled folder operations, at a long
// series of file-system calls, and checks that the start-up repair always
// brings every folder back to its old or its complete new state.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <set>

#include "journal/ObsoletePathHelper.h"
#include "journal/OrvFileHelper.h"
#include "journal/OrvStartupRepair.h"
#include "journal_test_support.h"
#include "test_support.h"

// posix_spawn takes the environment as an argument; passing this one gives the helper the test's
// own.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace orv::test::journal;

// The defaults mark what did not happen: a killed helper keeps exitCode -1, and one that exits
// keeps signal 0.
struct HelperRun {
  int exitCode = -1;  // when it exited
  int signal = 0;     // when a signal ended it
  std::string out;
};

// Runs the helper to its end and collects its standard output. Sweep passes killAt 0 for the run
// that must finish and print its number of calls.
HelperRun RunHelper(const std::string& scenario, const std::string& data, int killAt) {
  int pipeFds[2];
  EXPECT_EQ(::pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  const std::string kill = std::to_string(killAt);
  const char* argv[] = {ORV_JOURNAL_CRASH_HELPER, scenario.c_str(), data.c_str(), kill.c_str(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  HelperRun run;
  char buffer[256];
  // The loop ends when every write end is closed, which is why the parent closes its own first.
  // Reading before waitpid also keeps a talkative helper from blocking on a full pipe.
  ssize_t n;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  // Without a child, pid is still 0, and waitpid on 0 would wait for any child in the process
  // group, so this returns first.
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return run;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

// Every call near the start and the end (the journal writes), and an even
// spread through the bulk of the copy and the deletions, budget points in all.
std::vector<int> KillPoints(int calls, int budget) {
  // The set sorts the points and merges duplicates between the three ranges.
  std::set<int> points;
  if (budget >= calls) {
    for (int i = 1; i <= calls; ++i) points.insert(i);
    return {points.begin(), points.end()};
  }
  // With 1000 calls and a budget of 300, edge is 75: calls 1 to 75 and 926 to 1000 are taken,
  // leaving 150 for the spread.
  const int edge = std::min(calls, budget / 4);
  for (int i = 1; i <= edge; ++i) points.insert(i);
  for (int i = std::max(1, calls - edge + 1); i <= calls; ++i) points.insert(i);
  const int inner = budget - static_cast<int>(points.size());
  // In the same example the spread starts at 1 + 999 * 1 / 151 = 7, already in the first range, so
  // merged points can leave the total below the budget. The product is taken as long because it
  // can outgrow int.
  for (int k = 1; k <= inner; ++k) points.insert(1 + static_cast<int>(static_cast<long>(calls - 1) * k / (inner + 1)));
  return {points.begin(), points.end()};
}

// Looks at the direct children of the folder only.
bool NoLeftovers(const fs::path& data) {
  for (const auto& e : fs::directory_iterator(data))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) return false;
  return true;
}

class CrashTest : public ::testing::Test {
 protected:
  // Lays out the folders anew, runs the helper up to killAt, repairs, and
  // hands the resulting folders to check.
  // Shard s of n takes every n-th kill point, so ctest can run shards side by side.
  template <typename Prepare, typename Check>
  void Sweep(const std::string& scenario, int budget, Prepare prepare, Check check, int shard = 0, int shards = 1) {
    // The repair runs in this process, not in the helper, so the layout must be in place here too.
    ScopedAppLayout layout(data.string());
    // Each kill starts from the same freshly written folders, so nothing carries over from the
    // previous point.
    const auto reset = [&] {
      fs::remove_all(data);
      fs::create_directories(data);
      prepare();
    };
    reset();
    const HelperRun full = RunHelper(scenario, data.string(), 0);
    ASSERT_EQ(full.exitCode, 0) << full.out;
    const int calls = std::stoi(full.out);
    // A scenario with hardly any calls would make the sweep prove nothing.
    ASSERT_GT(calls, 20);
    std::vector<int> points;
    const std::vector<int> all = KillPoints(calls, budget);
    // Shard 1 of 2 takes indexes 1, 3, 5 and so on; together the shards cover each point once.
    for (std::size_t i = static_cast<std::size_t>(shard); i < all.size(); i += static_cast<std::size_t>(shards))
      points.push_back(all[i]);
    for (int killAt : points) {
      SCOPED_TRACE(scenario + " killed at call " + std::to_string(killAt) + " of " + std::to_string(calls));
      reset();
      const HelperRun run = RunHelper(scenario, data.string(), killAt);
      // The helper must really have died at the chosen call. This relies on a scenario making at
      // least as many calls in each run as in the counted one.
      ASSERT_EQ(run.signal, SIGKILL) << "exit " << run.exitCode;
      // Only the startup scenario passes a version; 2.0.1 is above the 2.0.0 its prepared manifest
      // carries, so there the package is the newer side.
      OrvStartupRepair::Run(
          FileVersionHooks(OrvStartupRepair::UpdateDataPath(),
                           scenario == "startup" ? std::optional<std::string>("2.0.1") : std::nullopt));
      check();
      const auto journal = JournalText(data);
      EXPECT_TRUE(!journal || *journal == kEmptyJournal) << *journal;
      EXPECT_TRUE(NoLeftovers(data));
      // Stops at the first bad point, leaving its folders unreset and the report short.
      if (HasFailure()) return;
    }
    std::cout << "[ crash    ] " << scenario << " (shard " << shard + 1 << " of " << shards << "): " << points.size()
              << " kill points over " << calls << " file-system calls, all repaired\n";
  }

  // The order of these members matters: data is built from dir, and updates and temporary from
  // data.
  MemoryTempDir dir{"orv-crash"};
  const fs::path data = dir / "data";
  const fs::path updates = data / "OrvGame/Updates";
  const fs::path temporary = data / "OrvGame/UpdatesTemporary";
  const TreeSnapshot source = MakeTree(240, 1);
  const TreeSnapshot old = MakeTree(60, 2);
};

class MoveCrashTest : public CrashTest {
 protected:
  void SweepMove(int shard, int shards) {
    const TreeSnapshot merged = Merged(old, source);
    int oldSeen = 0, newSeen = 0;
    Sweep(
        "move", 300,
        [&] {
          WriteTree(temporary, source);
          WriteTree(updates, old);
        },
        [&] {
          const TreeSnapshot target = Snapshot(updates), from = Snapshot(temporary);
          // An untouched target is right only if the source is still whole; otherwise files would
          // have been lost from both sides.
          if (target == old) {
            ++oldSeen;
            EXPECT_EQ(from, source);
          } else {
            ++newSeen;
            EXPECT_EQ(target, merged) << "the target is half moved";
            EXPECT_TRUE(from.empty());
          }
        },
        shard, shards);
    // Each shard must meet both outcomes. If one never occurred, the kill points would all lie on
    // the same side of the moment from which the move gets finished.
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
  }
};

TEST_F(MoveCrashTest, KilledMoveEndsOldOrCompleteShard1) { SweepMove(0, 2); }
TEST_F(MoveCrashTest, KilledMoveEndsOldOrCompleteShard2) { SweepMove(1, 2); }

TEST_F(CrashTest, KilledCleanEndsOldOrEmpty) {
  Sweep(
      "clean", 1000, [&] { WriteTree(updates, source); },
      [&] {
        // There is no merged state here: either every entry is left or none.
        const TreeSnapshot target = Snapshot(updates);
        EXPECT_TRUE(target == source || target.empty()) << target.size() << " entries left";
      });
}

class StartupCrashTest : public CrashTest {
 protected:
  void SweepStartup(int shard, int shards);
};

TEST_F(StartupCrashTest, KilledStartupRepairIsFinishedByTheNextStartShard1) { SweepStartup(0, 2); }
TEST_F(StartupCrashTest, KilledStartupRepairIsFinishedByTheNextStartShard2) { SweepStartup(1, 2); }

void StartupCrashTest::SweepStartup(int shard, int shards) {
  const std::string hotfix = (data / "Updates/OrvGame").string(),
                    obsoleteTemp = (data / "UpdatesTemporary/OrvGame").string();
  const TreeSnapshot obsolete = MakeTree(40, 3);
  Sweep(
      "startup", 200,
      [&] {
        TreeSnapshot withManifest = source;
        withManifest["OrvAssetBundleMainManifest.json"] = "F:2.0.0";
        WriteTree(temporary, withManifest);
        WriteTree(updates, old);
        TreeSnapshot marked = obsolete;
        marked["Version.txt"] = "F:1";
        WriteTree(hotfix, marked);
        WriteTree(obsoleteTemp, obsolete);
        // The move is recorded but not carried out, so the helper starts with an unfinished
        // operation in the journal as well as the obsolete folders. A failed ASSERT leaves only
        // this lambda, not the sweep.
        ASSERT_TRUE(OrvFileHelper::RecordIOOperation(temporary.string(), updates.string(), OrvIOOperations::MOVEFROM));
      },
      [&] {
        EXPECT_TRUE(Snapshot(updates).empty()) << "the newer package must win";
        EXPECT_TRUE(Snapshot(temporary).empty());
        const TreeSnapshot h = Snapshot(hotfix), t = Snapshot(obsoleteTemp);
        // The first obsolete folder must end gone or empty, while the second may also stay whole.
        // Neither may be left partly deleted.
        EXPECT_TRUE(h == kMissing || h.empty()) << h.size();
        EXPECT_TRUE(t == kMissing || t.empty() || t == obsolete) << t.size();
      },
      shard, shards);
}

}  // namespace
