// The hot update against nginx on 127.0.0.1, each side a process of its own
// writing to the same file system:
//  - 2,000 files of 35 KiB through the whole flow (orv-player update: boot,
//    manifest, MD5 on the fly, fsync'ed writes, marks) with 2 tasks, against
//    the curl command fetching the same URLs one after another; with 8 tasks
//    against curl --parallel --parallel-max 8;
//  - one 256 MiB file against the slower of curl's download and OpenSSL's MD5
//    of the same bytes, with the run's peak resident memory;
//  - a run resumed after half of that file against the full download.
// The big file is also fetched from a copy of its manifest without the
// SHA-256 member, so the flow hashes what the peers hash. ORV_BENCH_DIR
// names the folder (and so the file system) both sides write to.

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "assets/OrvAssetConsts.h"
#include "child_run.h"
#include "engine/application.h"
#include "engine/main_thread_queue.h"
#include "engine/player.h"
#include "engine/web_request.h"
#include "nginx_server.h"
#include "ratio_reporter.h"
#include "update/OrvAssetDownloader.h"
#include "update/OrvDownloadFileManifest.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSmallFiles = 2000;
constexpr std::size_t kSmallSize = 35 * 1024;
constexpr std::size_t kBigSize = 256u << 20;

using orv::bench::ChildRun;
using orv::bench::RunChild;

// Writes in blocks of 1 MiB (131,072 words of 8 bytes), the last one cut to what is left: a 35 KiB
// file uses the first 35,840 bytes of one block. The generator is passed by reference and carries
// on from file to file, so the files differ from each other.
void WriteRandomFile(const fs::path& path, std::size_t size, std::mt19937_64& random) {
  fs::create_directories(path.parent_path());
  std::vector<std::uint64_t> block(1 << 17);
  std::ofstream out(path, std::ios::binary);
  for (std::size_t written = 0; written < size;) {
    for (auto& word : block) word = random();
    const std::size_t n = std::min(size - written, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    written += n;
  }
}

// An unset and an empty ORV_BENCH_DIR are treated alike: the prefix is then the bare name without
// a folder.
std::string BenchFolderPrefix() {
  const char* base = std::getenv("ORV_BENCH_DIR");
  return base && *base ? (fs::path(base) / "orv-update-bench").string() : std::string("orv-update-bench");
}

// The server folders (made by orv-pack update) and nginx serving them.
struct Servers {
  // Declared before nginx, and members are destroyed in reverse order, so the server object goes
  // before the folder it serves.
  orv::test::TempDir dir{BenchFolderPrefix()};
  std::unique_ptr<orv::test::NginxServer> nginx;
  std::string manyUrl, bigUrl, bigMd5Url;
  std::vector<std::string> manyKeys;

  // Builds everything in the order the steps depend on each other: source files, the folders
  // orv-pack makes from them, the MD5-only copy made from the packed result, and last nginx, whose
  // URLs are known only once it exists. The fixed seed gives the same bytes in every run of the
  // program.
  Servers() {
    std::mt19937_64 random(7);
    for (int i = 0; i < kSmallFiles; ++i) {
      char key[32];
      // Spreads the files over 40 folders of 50 each: i = 1234 gives "d34/f1234.bin". The key
      // serves as the source path, the end of the URL and curl's output path.
      std::snprintf(key, sizeof key, "d%02d/f%04d.bin", i % 40, i);
      manyKeys.push_back(key);
      WriteRandomFile(dir / "src-many" / key, kSmallSize, random);
    }
    WriteRandomFile(dir / "src-big/big.bin", kBigSize, random);
    fs::create_directories(dir / "server");
    for (const char* name : {"many", "big"}) {
      const auto made = RunChild({ORV_PACK_EXE, "update", (dir / ("src-" + std::string(name))).string(),
                                  (dir / "server" / name).string(), "--version", "1.0.0"});
      if (made.exitCode != 0) std::fprintf(stderr, "update_bench: orv-pack update failed\n");
    }
    // The same file under a manifest that carries only MD5s.
    fs::create_directories(dir / "server/big-md5");
    // A hard link avoids a second 256 MiB on disk. It needs both names on one file system, which
    // holds as both are under dir/server.
    fs::create_hard_link(dir / "server/big/big.bin", dir / "server/big-md5/big.bin");
    std::ifstream in(dir / "server/big/OrvProjectMainManifest.json");
    std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto manifest = OrvDownloadFileManifest::FromJSON(json);
    for (auto& [key, info] : manifest.Details) info.SHA256.reset();
    // The temporary stream is closed at the end of this statement, so the manifest is complete on
    // disk before nginx starts.
    std::ofstream(dir / "server/big-md5/OrvProjectMainManifest.json") << manifest.ToJSON();
    nginx = std::make_unique<orv::test::NginxServer>(orv::test::NginxServer::Options{.root = dir / "server"});
    if (!nginx->ok()) std::fprintf(stderr, "update_bench: nginx did not start: %s\n", nginx->error().c_str());
    manyUrl = nginx->Url("/many");
    bigUrl = nginx->Url("/big");
    bigMd5Url = nginx->Url("/big-md5");
  }
  // Lies beside the source and server folders, not inside them, so FreshScratch can delete it
  // whole without touching what is served.
  fs::path Scratch() const { return dir / "scratch"; }
};

// Built at the first call and shared by all benchmarks after that. main makes that first call in
// setUp, so the packing and the nginx start fall outside the benchmarks.
Servers& TheServers() {
  static Servers servers;
  return servers;
}

// The cache sits inside data, so emptying the scratch folder clears both. A run that is to resume
// must be given the same data folder as the interrupted one.
ChildRun PlayerUpdate(const std::string& url, int tasks, const fs::path& data) {
  return RunChild({ORV_PLAYER_EXE, "update", "--url", url, "--package", ORV_DEMO_PACKAGE, "--platform", "linux",
                   "--data", data.string(), "--cache", (data / "cache").string(), "--tasks", std::to_string(tasks),
                   "--no-install"});
}

// Called before each timed download, so that nothing the previous iteration or another benchmark
// wrote is left. The error_code form of remove_all keeps a failed removal from throwing; creating
// the folder may still throw.
void FreshScratch() {
  std::error_code ec;
  fs::remove_all(TheServers().Scratch(), ec);
  fs::create_directories(TheServers().Scratch());
}

// range(0) is the number of tasks given to the player. The benchmarks here use manual time, so the
// figure is the child's own wall time from RunChild, and the work this process does around it is
// not counted.
void BM_FlowManyFiles(benchmark::State& state) {
  auto& s = TheServers();
  for (auto _ : state) {
    state.PauseTiming();
    FreshScratch();
    state.ResumeTiming();
    const auto run = PlayerUpdate(s.manyUrl, static_cast<int>(state.range(0)), s.Scratch() / "data");
    if (run.exitCode != 0) {
      state.SkipWithError("orv-player update failed");
      break;
    }
    state.SetIterationTime(run.seconds);
  }
  // An iteration-invariant rate is multiplied by the iterations and divided by the total time: 3
  // iterations of 2 s each give 2,000 * 3 / 6 = 1,000 files/s.
  state.counters["files/s"] = benchmark::Counter(kSmallFiles, benchmark::Counter::kIsIterationInvariantRate);
}
// The arguments become part of the run's name, and PrintFigures looks up "BM_FlowManyFiles/2" and
// "/8", so a change here needs the same change there.
BENCHMARK(BM_FlowManyFiles)->Arg(2)->Arg(8)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// curl fetching the same URLs into a folder: one after another, or n at a time.
void BM_CurlManyFiles(benchmark::State& state) {
  auto& s = TheServers();
  // Kept outside the scratch folder because FreshScratch would delete it; it is written once and
  // read by curl in every iteration.
  const fs::path config = s.dir / "curl-many.txt";
  {
    std::ofstream out(config);
    for (const auto& key : s.manyKeys)
      out << "url = \"" << s.manyUrl << "/" << key << "\"\noutput = \"" << (s.Scratch() / "curl" / key).string()
          << "\"\n";
  }
  const int parallel = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    FreshScratch();
    state.ResumeTiming();
    // -f makes an HTTP error fail the transfer instead of saving the error page, and --create-dirs
    // makes the d00 to d39 folders, which FreshScratch has removed.
    std::vector<std::string> args = {"curl", "-sf", "--create-dirs", "-K", config.string()};
    // With an argument of 1 the parallel options are left out, and curl then fetches the URLs one
    // after another over a single process.
    if (parallel > 1) args.insert(args.end(), {"--parallel", "--parallel-max", std::to_string(parallel)});
    const auto run = RunChild(args);
    if (run.exitCode != 0) {
      state.SkipWithError("curl failed");
      break;
    }
    state.SetIterationTime(run.seconds);
  }
  state.counters["files/s"] = benchmark::Counter(kSmallFiles, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CurlManyFiles)->Arg(1)->Arg(8)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// range(0) picks the manifest: non-zero for the one orv-pack wrote, 0 for the copy without
// SHA-256. Both lead to the same bytes, so the two runs differ in the hashing asked for.
void BM_FlowBigFile(benchmark::State& state) {
  auto& s = TheServers();
  long rss = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreshScratch();
    state.ResumeTiming();
    const auto run = PlayerUpdate(state.range(0) ? s.bigUrl : s.bigMd5Url, 2, s.Scratch() / "data");
    if (run.exitCode != 0) {
      state.SkipWithError("orv-player update failed");
      break;
    }
    state.SetIterationTime(run.seconds);
    // Keeps the highest peak of the iterations, not that of the last one.
    rss = std::max(rss, run.maxRssKiB);
  }
  // From KiB to MiB: 51,200 becomes 50.
  state.counters["peak_rss_MiB"] = static_cast<double>(rss) / 1024.0;
  // Total bytes over all iterations, 768 MiB for 3, which the library divides by the summed manual
  // time.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBigSize));
}
// 1: MD5 and SHA-256 as orv-pack writes them; 0: MD5 only.
BENCHMARK(BM_FlowBigFile)->Arg(1)->Arg(0)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Saves to the scratch folder rather than to /dev/null, so curl pays for writing the file as the
// flow does.
void BM_CurlBigFile(benchmark::State& state) {
  auto& s = TheServers();
  for (auto _ : state) {
    state.PauseTiming();
    FreshScratch();
    state.ResumeTiming();
    const auto run = RunChild({"curl", "-sf", "-o", (s.Scratch() / "big.bin").string(), s.bigUrl + "/big.bin"});
    if (run.exitCode != 0) {
      state.SkipWithError("curl failed");
      break;
    }
    state.SetIterationTime(run.seconds);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBigSize));
}
BENCHMARK(BM_CurlBigFile)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Hashes the source file, so neither the network nor the scratch folder is involved. The digest
// goes to /dev/null, RunChild's default output.
void BM_OpenSslMd5BigFile(benchmark::State& state) {
  auto& s = TheServers();
  for (auto _ : state) {
    const auto run = RunChild({"openssl", "md5", (s.dir / "src-big/big.bin").string()});
    if (run.exitCode != 0) {
      state.SkipWithError("openssl failed");
      break;
    }
    state.SetIterationTime(run.seconds);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBigSize));
}
BENCHMARK(BM_OpenSslMd5BigFile)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Downloads the first half of the big file in this process and cancels, so
// the part file and its resume record are left as an interrupted run leaves them.
bool DownloadHalf(const fs::path& data) {
  engine::MainThreadQueue::SetMainThreadToCurrent();
  engine::AppLayout layout;
  layout.persistent_data_path = data.string();
  layout.product_name = "OrvDemo";
  engine::Application::SetLayout(layout);
  // Follows SetLayout and comes before the downloader is made, so that paths taken from the layout
  // lead to this iteration's data folder.
  OrvAssetConsts::RefreshPaths();
  engine::Player player;
  // Declared before d because the callback writes to it by reference.
  bool ended = false;
  auto d = std::make_shared<OrvAssetDownloader>(
      TheServers().bigUrl, 30, 600, "OrvProjectMainManifest.json", 2, 1, [&](OrvAssetDownloadStatus s) {
        ended = s == OrvAssetDownloadStatus::DownloadAssetsFailed || s == OrvAssetDownloadStatus::DownloadFinished ||
                s == OrvAssetDownloadStatus::LoadManifestFailed;
      });
  d->StartDownload();
  bool cancelled = false;
  while (!ended) {
    player.RunFrame();
    // The size stays above half on later frames, so the flag keeps CancelDownload to a single
    // call.
    if (!cancelled && d->AlreadyDownloadedSize() >= static_cast<std::int64_t>(kBigSize / 2)) {
      d->CancelDownload();
      cancelled = true;
    }
    // Waits on the network only when no main-thread work is queued and a request is active;
    // without the wait the loop would spin through frames during the transfer.
    if (engine::MainThreadQueue::PendingCount() == 0 && engine::WebRequest::ActiveCount() > 0)
      engine::WebRequest::WaitForNetwork(20);
  }
  while (d->IsRunInProgress() || engine::MainThreadQueue::PendingCount() > 0) player.RunFrame();
  // Read only after the loop above has seen the run end and the main-thread queue empty, so the
  // timed process does not start while this one is still at work on the folder.
  return d->Status() == OrvAssetDownloadStatus::DownloadAssetsFailed;
}

void BM_FlowBigFileResumedAtHalf(benchmark::State& state) {
  auto& s = TheServers();
  for (auto _ : state) {
    state.PauseTiming();
    FreshScratch();
    // Stops with an error when the half was not left as expected, since the timed run would then
    // measure something other than a resume.
    if (!DownloadHalf(s.Scratch() / "data")) {
      state.SkipWithError("the first half did not stop as planned");
      break;
    }
    state.ResumeTiming();
    // Uses the URL and data folder of DownloadHalf, with no FreshScratch in between: the part file
    // left there is what this run resumes. Only this child is timed, not the first half.
    const auto run = PlayerUpdate(s.bigUrl, 2, s.Scratch() / "data");
    if (run.exitCode != 0) {
      state.SkipWithError("orv-player update failed");
      break;
    }
    state.SetIterationTime(run.seconds);
  }
}
BENCHMARK(BM_FlowBigFileResumedAtHalf)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

// The names must match the registered functions and arguments exactly. A benchmark that was
// filtered out or failed has no time, and its ratio lines are then not printed.
void PrintFigures(const orv::bench::RatioReporter& reporter) {
  // The reporter names runs by function and arguments.
  const std::string suffix;
  reporter.PrintRatio("2,000 files of 35 KiB, flow with 2 tasks vs curl one after another",
                      "BM_FlowManyFiles/2" + suffix, "BM_CurlManyFiles/1" + suffix, "<= 1.0");
  reporter.PrintRatio("2,000 files of 35 KiB, flow with 8 tasks vs curl --parallel-max 8",
                      "BM_FlowManyFiles/8" + suffix, "BM_CurlManyFiles/8" + suffix, "<= 1.2");
  const double curl = reporter.Seconds("BM_CurlBigFile" + suffix);
  const double md5 = reporter.Seconds("BM_OpenSslMd5BigFile" + suffix);
  // Both times are needed to tell which is slower; with one missing, neither ratio of the big file
  // is printed.
  if (curl > 0 && md5 > 0) {
    // With curl at 0.30 s and openssl at 0.45 s the peer is openssl, and a flow of 0.54 s gives
    // 1.2x, within the limit of 1.25, which is 1 / 0.8.
    const std::string slower = (curl >= md5 ? "BM_CurlBigFile" : "BM_OpenSslMd5BigFile") + suffix;
    reporter.PrintRatio("256 MiB file (MD5 only), flow vs the slower of curl and openssl md5",
                        "BM_FlowBigFile/0" + suffix, slower, "<= 1.25 (speed >= 0.8x)");
    reporter.PrintRatio("256 MiB file (MD5 and SHA-256), flow vs the slower of curl and openssl md5",
                        "BM_FlowBigFile/1" + suffix, slower, "none set");
  }
  // Compared with the "/1" run because both use the manifest with SHA-256.
  reporter.PrintRatio("256 MiB file resumed after half vs the full download", "BM_FlowBigFileResumedAtHalf" + suffix,
                      "BM_FlowBigFile/1" + suffix, "<= 0.55");
}

// interleave stays false, so the benchmarks run in the order they are registered above.
int main(int argc, char** argv) {
  return orv::bench::RunBenchmarks(argc, argv, {.setUp = [] { TheServers(); }}, PrintFigures);
}
