// The process start of orv-player, which every run pays (an update run
// included): `orv-player --version` and a headless run of the demo's linux
// package for one frame, against `curl --version` (a program of about the
// same kind: libcurl, OpenSSL, a command line) and `orv-sim --version` in the
// same run. ORV_BENCH_PLAYER_BEFORE names another orv-player (an earlier
// build) to measure beside this one.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"
#include "ratio_reporter.h"

namespace {

namespace fs = std::filesystem;

using Args = std::vector<std::string>;

// Runs the program state.iterations() times, each its own timed process.
void RunProgram(benchmark::State& state, const Args& args) {
  for (auto _ : state) {
    const auto run = orv::bench::RunChild(args);
    if (run.exitCode != 0) {
      state.SkipWithError((args[0] + " failed").c_str());
      break;
    }
    state.SetIterationTime(run.seconds);
  }
}

// A folder of the bench's own for the headless runs' data and cache.
const fs::path& ScratchFolder() {
  static const fs::path folder = [] {
    const char* base = std::getenv("ORV_BENCH_DIR");
    fs::path path = fs::path(base && *base ? base : fs::temp_directory_path().string()) / "orv-start-bench";
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
  }();
  return folder;
}

Args HeadlessFrame(const std::string& player) {
  return {player,
          "--package",
          ORV_DEMO_PACKAGE,
          "--platform",
          "linux",
          "--frames",
          "1",
          "--data",
          (ScratchFolder() / "data").string(),
          "--cache",
          (ScratchFolder() / "cache").string()};
}

void Register(const std::string& name, Args args) {
  benchmark::RegisterBenchmark(name.c_str(), [args](benchmark::State& state) { RunProgram(state, args); })
      ->UseManualTime()
      ->Iterations(20)
      ->Repetitions(5)
      ->Unit(benchmark::kMillisecond);
}

const char* PlayerBefore() {
  const char* before = std::getenv("ORV_BENCH_PLAYER_BEFORE");
  return before && *before ? before : nullptr;
}

void PrintFigures(const orv::bench::RatioReporter& reporter) {
  reporter.PrintRatio("orv-player --version vs curl --version", "BM_PlayerVersion", "BM_CurlVersion");
  reporter.PrintRatio("orv-player --version vs orv-sim --version", "BM_PlayerVersion", "BM_SimVersion");
  reporter.PrintRatio("one headless frame of the demo vs curl --version", "BM_PlayerHeadlessFrame", "BM_CurlVersion");
  if (PlayerBefore()) {
    reporter.PrintRatio("the other orv-player --version vs curl --version", "BM_PlayerBeforeVersion", "BM_CurlVersion");
    reporter.PrintRatio("orv-player --version vs the other one", "BM_PlayerVersion", "BM_PlayerBeforeVersion");
    reporter.PrintRatio("one headless frame vs the other orv-player's", "BM_PlayerHeadlessFrame",
                        "BM_PlayerBeforeHeadlessFrame");
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register("BM_CurlVersion", {"curl", "--version"});
  Register("BM_SimVersion", {ORV_SIM_EXE, "--version"});
  Register("BM_PlayerVersion", {ORV_PLAYER_EXE, "--version"});
  Register("BM_PlayerHeadlessFrame", HeadlessFrame(ORV_PLAYER_EXE));
  if (const char* before = PlayerBefore()) {
    Register("BM_PlayerBeforeVersion", {before, "--version"});
    Register("BM_PlayerBeforeHeadlessFrame", HeadlessFrame(before));
  }
  return orv::bench::RunBenchmarks(argc, argv, {.interleave = true}, PrintFigures);
}
