// The process killed during an update run, at several moments: the marks
// that reached the disk only name files that are whole, and the next run
// resumes with them, fetching only what is not marked.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "update/AssetDownloadSteps.h"
#include "update_fixture.h"

extern char** environ;

namespace orv::test::update {
namespace {

namespace fs = std::filesystem;
using S = OrvAssetDownloadStatus;
using Fault = FaultHttpServer::Fault;

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The DOWNLOADED marks of the working copy on disk (none while it cannot be read).
int MarksOnDisk(const fs::path& copy) {
  try {
    int marks = 0;
    for (const auto& [key, info] : OrvDownloadFileManifest::FromJSON(ReadFile(copy)).Details)
      if (info.Status == 1) ++marks;
    return marks;
  } catch (const std::exception&) {
    return 0;
  }
}

// The run in a process of its own is orv-player update on the demo's package folder.
class KilledRunTest : public UpdateFlowTest {
 public:
  std::string ProductName() const override { return "OrvDemo"; }
};

TEST_F(KilledRunTest, LeavesOnlyWholeFilesMarkedAndTheNextRunResumes) {
  ServerContent content;
  for (int i = 0; i < 8; ++i) content.files["f" + std::to_string(i)] = Pattern(40000 + 1000 * i, i);
  const BuiltContent built = Publish(content);
  for (const auto& [key, bytes] : content.files)
    server.Set("/up/" + key,
               {.body = bytes, .fault = Fault::SlowDrip, .dripBytes = 4000, .dripDelay = std::chrono::milliseconds(8)});
  const fs::path copy = temp() / "OrvProjectMainManifest.json";
  const std::string player = BinaryPath("apps/orv-player/orv-player").string();

  // Kill once 1, 3 and 5 marks are on disk, each time in the middle of other files.
  for (const int killAt : {1, 3, 5}) {
    SCOPED_TRACE("killed after " + std::to_string(killAt) + " marks");
    const pid_t pid =
        Spawn({player, "update", "--url", BaseUrl(), "--package", BinaryPath("demo/package").string(), "--platform",
               "linux", "--data", data.string(), "--cache", (dir / "cache").string(), "--no-install"});
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (MarksOnDisk(copy) < killAt && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";

    const auto working = OrvDownloadFileManifest::FromJSON(ReadFile(copy));
    int marked = 0;
    for (const auto& [key, info] : working.Details) {
      if (info.Status != 1) continue;
      ++marked;
      ASSERT_TRUE(fs::exists(temp() / key)) << key << " is marked but missing";
      EXPECT_EQ(Md5(ReadFile(temp() / key)), *info.Hash) << key << " is marked but not whole";
    }
    EXPECT_GE(marked, killAt);
  }

  // A new run fetches only what the last kill left unmarked.
  const auto working = OrvDownloadFileManifest::FromJSON(ReadFile(copy));
  server.ClearHits();
  auto d = Make();
  EXPECT_EQ(RunToEnd(d), S::DownloadFinished);
  for (const auto& [key, info] : working.Details)
    EXPECT_EQ(server.HitsOf("/up/" + key).empty(), info.Status == 1) << key;
  for (const auto& [key, bytes] : content.files) EXPECT_EQ(ReadFile(temp() / key), bytes) << key;
}

}  // namespace
}  // namespace orv::test::update
