// The journal's cost against plain file work, measured in the same run:
//  - one journalled operation (record, clean an empty folder, remove the
//    record) against one bare write + fsync + rename of the same bytes;
//  - a move of a 2,000-file tree against `cp -r` followed by `rm -r`.
// Runs in the system temp folder (TMPDIR), which should sit on a real disk.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/application.h"
#include "journal/OrvFileHelper.h"
#include "journal/OrvIORecord.h"
#include "journal/OrvJournalledIO.h"
#include "ratio_reporter.h"

// POSIX leaves the declaration of environ to the program; Shell hands it to posix_spawn.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// The first call creates the folder and moves the persistent data path into it; later calls return
// the same path. The process id in the name keeps simultaneous runs apart.
const fs::path& Root() {
  static const fs::path root = [] {
    fs::path p = fs::temp_directory_path() / ("orv-journal-bench-" + std::to_string(::getpid()));
    fs::create_directories(p);
    // Starts from the current layout and replaces one field, so the other paths stay as they were.
    engine::AppLayout layout = engine::Application::Layout();
    layout.persistent_data_path = (p / "data").string();
    engine::Application::SetLayout(layout);
    return p;
  }();
  return root;
}

void BM_JournalledOperation(benchmark::State& state) {
  const std::string target = (Root() / "data/empty").string();
  // Made once, ahead of the loop, so creating the folder is not timed.
  fs::create_directories(target);
  for (auto _ : state) {
    OrvFileHelper::RecordIOOperation(target, target, OrvIOOperations::REMOVE);
    OrvFileHelper::CleanDirectory(target);
    OrvFileHelper::RemoveIOOperationRecord(target);
  }
}
BENCHMARK(BM_JournalledOperation)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The same bytes the journal holds while the operation runs.
void BM_BareWriteFsyncRename(benchmark::State& state) {
  const std::string target = (Root() / "data/empty").string();
  OrvIORecord record;
  // Uses the same key, paths and operation as BM_JournalledOperation. The JSON is built before the
  // loop, so this side is timed on file work alone.
  record.OpInfoDict.Set(target, {target, target, OrvIOOperations::REMOVE});
  const std::string bytes = record.ToJSON();
  // The temp file sits beside its target, so the rename stays within one file system and can
  // replace the old file in a single step.
  const std::string path = (Root() / "bare.txt").string(), temp = path + ".tmp";
  for (auto _ : state) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The order matters: fsync puts the bytes on disk before the rename gives them the final name.
    // A short write counts as a failure too.
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0) {
      state.SkipWithError("write failed");
    }
    ::close(fd);
    ::rename(temp.c_str(), path.c_str());
  }
}
BENCHMARK(BM_BareWriteFsyncRename)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

constexpr int kTreeFiles = 2000;

void MakeTree(const fs::path& root) {
  std::string content(2048, 'x');
  for (int i = 0; i < kTreeFiles; ++i) {
    // 20 and 7 share no factor, so the files spread over 140 leaf folders, 14 or 15 in each. File
    // 27 lands in d7/s6.
    const fs::path folder = root / ("d" + std::to_string(i % 20)) / ("s" + std::to_string(i % 7));
    fs::create_directories(folder);
    // The first byte cycles through a to z, so files with neighbouring numbers differ in content
    // while all stay 2,048 bytes long.
    content[0] = static_cast<char>('a' + i % 26);
    std::ofstream(folder / ("bundle_" + std::to_string(i) + ".ab"), std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
  }
}

// Lays out a fresh source and an empty target outside the timed part.
template <typename Move>
void MoveTree(benchmark::State& state, Move move) {
  // `move` takes the source and target paths and returns whether it succeeded; the benchmarks
  // below differ in that callable alone, so they share the same layout work.
  const fs::path src = Root() / "tree-src", dst = Root() / "tree-dst";
  for (auto _ : state) {
    state.PauseTiming();
    // Whatever the previous iteration left on either side is cleared, so each move starts from the
    // same state.
    fs::remove_all(src);
    fs::remove_all(dst);
    MakeTree(src);
    // The target must exist because the shell variants copy into it. The sync that follows writes
    // the new tree out first, so its pending writes are not charged to the move.
    fs::create_directories(dst);
    ::sync();
    state.ResumeTiming();
    if (!move(src.string(), dst.string())) state.SkipWithError("move failed");
  }
  state.counters["files"] = kTreeFiles;
}

void BM_MoveDirectory2000(benchmark::State& state) {
  MoveTree(state, [](const std::string& s, const std::string& d) { return OrvFileHelper::MoveDirectory(s, d); });
}
// The count is fixed because the library would size it from the timed part alone, and each extra
// iteration also lays out 2,000 files untimed.
BENCHMARK(BM_MoveDirectory2000)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_JournalledMove2000(benchmark::State& state) {
  MoveTree(state, [](const std::string& s, const std::string& d) { return OrvJournalledIO::Move(s, d); });
}
BENCHMARK(BM_JournalledMove2000)->Unit(benchmark::kMillisecond)->Iterations(10);

// Runs the command and waits for it. True means a normal exit with status 0; a failed spawn, a
// non-zero status or death by a signal gives false.
bool Shell(const std::string& command) {
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so anything but 0 means no child was started and
  // there is nothing to wait for. The cast is needed because its parameter is an array of
  // non-const pointers.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_CpRmTree2000(benchmark::State& state) {
  MoveTree(state, [](const std::string& s, const std::string& d) {
    // The trailing `/.` copies the content of the source, not the folder itself, into the target.
    // `&&` keeps rm from deleting the source when cp failed.
    return Shell("cp -r '" + s + "/.' '" + d + "' && rm -r '" + s + "'");
  });
}
BENCHMARK(BM_CpRmTree2000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The peer with the durability the journalled move gives: one sync at the end.
void BM_CpRmSyncTree2000(benchmark::State& state) {
  MoveTree(state, [](const std::string& s, const std::string& d) {
    // The sync comes last, so it also covers the removal of the source; -f flushes the whole file
    // system that holds the target.
    return Shell("cp -r '" + s + "/.' '" + d + "' && rm -r '" + s + "' && sync -f '" + d + "'");
  });
}
BENCHMARK(BM_CpRmSyncTree2000)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  // Root() is called in set-up so that the folder and the data path are in place before the first
  // benchmark.
  const int code =
      orv::bench::RunBenchmarks(argc, argv, {.setUp = [] { Root(); }}, [](const orv::bench::RatioReporter& reporter) {
        reporter.PrintRatio("journalled operation vs bare write+fsync+rename", "BM_JournalledOperation",
                            "BM_BareWriteFsyncRename");
        reporter.PrintRatio("MoveDirectory of 2000 files vs cp -r + rm -r", "BM_MoveDirectory2000", "BM_CpRmTree2000");
        reporter.PrintRatio("journalled move of 2000 files vs cp -r + rm -r", "BM_JournalledMove2000",
                            "BM_CpRmTree2000");
        reporter.PrintRatio("journalled move of 2000 files vs cp -r + rm -r + sync", "BM_JournalledMove2000",
                            "BM_CpRmSyncTree2000");
      });
  // With an error code the removal does not throw, so a failed clean-up leaves the benchmarks'
  // exit code as it is.
  std::error_code ec;
  fs::remove_all(Root(), ec);
  return code;
}
