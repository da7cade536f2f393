// One GetBytesFromAssets call (Java plug-in over JNI) for a 4 KiB file of the
// package, against reading the same entry with libzip in C++.

#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/application.h"
#include "engine/package_archive.h"
#include "engine/package_writer.h"
#include "platform/CallAndroid.h"
#include "ratio_reporter.h"

namespace {

namespace fs = std::filesystem;
// Relative to the package's assets folder. The libzip and PackageArchive benchmarks add "assets/"
// to get the full entry name.
constexpr const char* kFile = "OrvBundles/OrvProjectMainManifest.json";

struct Package {
  fs::path root;
  fs::path apk;
  // Writes the package and then makes it the application's current one, so the benchmarks that go
  // through the engine or the Java side need this object built first.
  Package() {
    char pattern[] = "/tmp/orv-jni-bench-XXXXXX";
    root = ::mkdtemp(pattern);
    apk = root / "game.apk";
    engine::PackageWriter writer({"com.quarvel.bench", 1, "1.0", "Bench"});
    std::vector<std::uint8_t> bytes(4096);
    // Repeats a 14-character line; the literal's terminating zero is never reached. 4096 bytes
    // make 292 full lines and the first 8 characters of another.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>("{\"k\": 12345},\n"[i % 14]);
    writer.AddAsset(kFile, bytes);
    const auto zip = *writer.FinishZip(nullptr);
    std::ofstream(apk, std::ios::binary)
        .write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
    engine::AppLayout layout;
    layout.platform = engine::RuntimePlatform::Android;
    layout.data_path = apk.string();
    layout.identifier = "com.quarvel.bench";
    engine::Application::SetLayout(layout);
  }
  ~Package() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Created once, by the set-up step in main, before the benchmarks run.
Package& package() {
  static Package p;
  return p;
}

void BM_GetBytesFromAssets(benchmark::State& state) {
  // Besides checking the size, this first call keeps any one-time start-up cost out of the timed
  // loop.
  if (CallAndroid::GetBytesFromAssets(kFile)->size() != 4096) state.SkipWithError("wrong size");
  for (auto _ : state) benchmark::DoNotOptimize(CallAndroid::GetBytesFromAssets(kFile));
}

// The peer: the package kept open, as the Java side keeps it, and the entry
// read with libzip.
void BM_LibzipReadEntry(benchmark::State& state) {
  zip_t* archive = zip_open(package().apk.c_str(), ZIP_RDONLY, nullptr);
  const std::string entry = std::string("assets/") + kFile;
  for (auto _ : state) {
    // The lookup, the buffer's allocation and the read are all timed, since the other two
    // benchmarks also return a fresh buffer per call.
    zip_stat_t st;
    zip_stat(archive, entry.c_str(), 0, &st);
    std::vector<std::uint8_t> bytes(st.size);
    zip_file_t* file = zip_fopen(archive, entry.c_str(), 0);
    zip_fread(file, bytes.data(), bytes.size());
    zip_fclose(file);
    benchmark::DoNotOptimize(bytes);
  }
  zip_discard(archive);
}

// The engine's own path into the package, for comparison.
void BM_PackageArchiveReadEntry(benchmark::State& state) {
  // The entry name is built once, but the package path is converted to a string in each iteration
  // and counts towards the time.
  const std::string entry = std::string("assets/") + kFile;
  for (auto _ : state)
    benchmark::DoNotOptimize(engine::PackageArchive::ReadEntry(package().apk.string(), entry, nullptr));
}

BENCHMARK(BM_GetBytesFromAssets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibzipReadEntry)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PackageArchiveReadEntry)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const int code = orv::bench::RunBenchmarks(
      argc, argv, {.setUp = [] { package(); }}, [](const orv::bench::RatioReporter& reporter) {
        // Both ratios use the same libzip benchmark as their base, so they can be compared with
        // each other.
        reporter.PrintRatio("JNI GetBytesFromAssets / libzip, 4 KiB", "BM_GetBytesFromAssets", "BM_LibzipReadEntry");
        reporter.PrintRatio("engine PackageArchive / libzip, 4 KiB", "BM_PackageArchiveReadEntry",
                            "BM_LibzipReadEntry");
      });
  // Has to come before the static package is destroyed on exit, which deletes the archive's
  // folder.
  engine::PackageArchive::CloseAll();
  return code;
}
