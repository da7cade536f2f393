// Opening 1,000 bundles with their dependencies and loading one asset from
// each through the asset module, from the update folder and from inside the
// package archive, against reading the same entries with libzip directly.

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "assets/OrvAssetConsts.h"
#include "assets/OrvAssetModule.h"
#include "assets/OrvBundleNaming.h"
#include "assets/OrvLoadAssetFromAssetBundlePolicy.h"
#include "engine/application.h"
#include "engine/asset_bundle_writer.h"
#include "engine/package_archive.h"
#include "engine/package_writer.h"
#include "engine/text_asset.h"
#include "ratio_reporter.h"

namespace {

namespace fs = std::filesystem;

// Resources 0 to 99 are the shared bundles and 100 to 999 depend on them. The shared ones must be
// created first, as the others look up their bundle names.
constexpr int kCommon = 100;
constexpr int kBundles = 1000;

struct Resource {
  std::string path;    // resource path
  std::string bundle;  // bundle name
  std::string asset;   // asset name
};

// 100 shared bundles and 900 that each need two of them.
struct Fixture {
  fs::path root;
  fs::path updates;        // bundles and manifest: the update folder
  fs::path manifest_only;  // the manifest alone, for the package case
  fs::path package;        // the same bundles inside a package archive
  // In order of creation, so resources[i] belongs to bundle i.
  std::vector<Resource> resources;

  Fixture() {
    char pattern[] = "/tmp/orv-bundle-bench-XXXXXX";
    // mkdtemp overwrites the X characters in place, which is why the pattern is a writable array
    // and not a pointer to a literal.
    root = ::mkdtemp(pattern);
    updates = root / "Updates";
    manifest_only = root / "manifest";
    package = root / "game.apk";
    fs::create_directories(updates);
    fs::create_directories(manifest_only);

    std::string details;
    engine::PackageWriter apk({"com.quarvel.bench", 1, "1.0", "Bench"});
    const std::string text(256, 'x');
    for (int i = 0; i < kBundles; ++i) {
      Resource r;
      r.path = (i < kCommon ? "Bench/Common/shared" : "Bench/Assets/asset") + std::to_string(i) + ".txt";
      // Both names are derived from the resource path by the naming functions of the asset code,
      // not spelled out here, so files, manifest and archive entries agree.
      r.bundle = orv::BundleNameOfResource(r.path);
      r.asset = orv::AssetNameOfResource(r.path);
      engine::AssetBundleWriter writer;
      writer.AddText(r.asset, text);
      const auto bytes = *writer.Finish(nullptr);
      Write(updates / r.bundle, std::string(bytes.begin(), bytes.end()));
      apk.AddAsset("OrvBundles/" + r.bundle, bytes);
      std::string deps;
      // The factor 7 spreads the second dependency: bundle 123 needs shared bundle 23 and, as 861
      // % 100 is 61, shared bundle 61.
      if (i >= kCommon)
        deps = "\"" + resources[static_cast<std::size_t>(i % kCommon)].bundle + "\",\"" +
               resources[static_cast<std::size_t>((i * 7) % kCommon)].bundle + "\"";
      // A comma goes before each entry but the first. This has to come before the move of r below,
      // which empties its strings.
      details += std::string(details.empty() ? "" : ",") + "\"" + r.bundle + "\":{\"ABHash\":null,\"Dependencies\":[" +
                 deps + "]}";
      resources.push_back(std::move(r));
    }
    const std::string manifest = "{\"ABVersion\":\"1.0\",\"Details\":{" + details + "}}";
    Write(updates / OrvAssetConsts::OrvAssetBundleMainManifest, manifest);
    // This folder holds no bundles, so in the package case the update folder cannot supply them
    // and they have to come from the archive.
    Write(manifest_only / OrvAssetConsts::OrvAssetBundleMainManifest, manifest);
    apk.AddAsset("OrvBundles/OrvAssetBundleMainManifest.json",
                 std::vector<std::uint8_t>(manifest.begin(), manifest.end()));
    const auto zip = *apk.FinishZip(nullptr);
    Write(package, std::string(zip.begin(), zip.end()));
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Creates the parent folders first, because opening an ofstream does not create them and a
  // bundle name may contain slashes.
  static void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

// Built on the first call and destroyed at program exit. main calls it during set-up, so that
// writing the bundles is not part of a measurement.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// Builds a module that can find the bundles in one place only. The layout is process-wide, so each
// call replaces the one set before. The "persistent" and "no-package" folders are never created by
// the fixture, so they offer no bundles of their own.
std::unique_ptr<OrvAssetModule> MakeModule(bool from_package) {
  engine::AppLayout layout;
  layout.persistent_data_path = (fixture().root / "persistent").string();
  layout.platform = from_package ? engine::RuntimePlatform::Android : engine::RuntimePlatform::LinuxPlayer;
  layout.data_path = fixture().package.string();
  layout.streaming_assets_path = (fixture().root / "no-package").string();
  engine::Application::SetLayout(layout);
  auto module = std::make_unique<OrvAssetModule>();
  module->OuterSearchPaths().push_back((from_package ? fixture().manifest_only : fixture().updates).string());
  module->OrderedLoadAssetPolicies().push_back(std::make_unique<OrvLoadAssetFromAssetBundlePolicy>(*module));
  module->LoadOrvAssetBundleManifest(OrvAssetConsts::OrvAssetBundleMainManifest, false);
  return module;
}

// One iteration loads all 1000 assets, so the reported time is for the whole pass. The module and
// its manifest are set up before the timing starts.
void LoadEveryAsset(benchmark::State& state, bool from_package) {
  auto module = MakeModule(from_package);
  for (auto _ : state) {
    for (const Resource& r : fixture().resources) {
      auto asset = module->GetAsset<engine::TextAsset>(r.path, std::nullopt);
      if (!asset) state.SkipWithError(("no asset " + r.path).c_str());
    }
    // Releasing is kept out of the measured time. It is needed so that the next pass opens the
    // bundles again instead of finding them loaded.
    state.PauseTiming();
    module->ReleaseAllPolicies(true);
    state.ResumeTiming();
  }
}

void BM_ModuleFromUpdateFolder(benchmark::State& state) { LoadEveryAsset(state, false); }
void BM_ModuleFromPackage(benchmark::State& state) { LoadEveryAsset(state, true); }

// Reads a whole entry in one go; the size from zip_stat is the uncompressed one. The entry must
// exist in the archive.
std::vector<std::uint8_t> ReadEntry(zip_t* archive, const char* name) {
  zip_stat_t st;
  zip_stat(archive, name, 0, &st);
  std::vector<std::uint8_t> bytes(st.size);
  zip_file_t* file = zip_fopen(archive, name, 0);
  zip_fread(file, bytes.data(), bytes.size());
  zip_fclose(file);
  return bytes;
}

// The peer: the same archive opens and entry reads, with libzip alone.
void BM_LibzipFromUpdateFolder(benchmark::State& state) {
  for (auto _ : state) {
    for (const Resource& r : fixture().resources) {
      zip_t* bundle = zip_open((fixture().updates / r.bundle).c_str(), ZIP_RDONLY, nullptr);
      benchmark::DoNotOptimize(ReadEntry(bundle, r.asset.c_str()));
      // Closes the archive without trying to write anything back.
      zip_discard(bundle);
    }
  }
}

void BM_LibzipFromPackage(benchmark::State& state) {
  // Opened once, outside the timed loop, so only the reads of the bundles inside it are measured.
  zip_t* package = zip_open(fixture().package.c_str(), ZIP_RDONLY, nullptr);
  for (auto _ : state) {
    for (const Resource& r : fixture().resources) {
      // AddAsset was given the name without "assets/", but the entry in the archive carries that
      // prefix.
      const auto bytes = ReadEntry(package, ("assets/OrvBundles/" + r.bundle).c_str());
      // The zero means libzip neither copies nor frees the buffer, so bytes must outlive the
      // bundle; both end within this pass of the loop. Once opened, the bundle owns the source,
      // and zip_discard releases it.
      zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, nullptr);
      zip_t* bundle = zip_open_from_source(source, ZIP_RDONLY, nullptr);
      benchmark::DoNotOptimize(ReadEntry(bundle, r.asset.c_str()));
      zip_discard(bundle);
    }
  }
  zip_discard(package);
}

BENCHMARK(BM_ModuleFromUpdateFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibzipFromUpdateFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuleFromPackage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibzipFromPackage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int code = orv::bench::RunBenchmarks(
      argc, argv, {.setUp = [] { fixture(); }}, [](const orv::bench::RatioReporter& reporter) {
        // Benchmarks without a time, such as those filtered out, are passed over. Seconds covers a
        // pass of 1000 bundles, so 0.0085 s prints as 8.50 us each.
        for (const char* name :
             {"BM_ModuleFromUpdateFolder", "BM_LibzipFromUpdateFolder", "BM_ModuleFromPackage", "BM_LibzipFromPackage"})
          if (reporter.Seconds(name) > 0)
            std::printf("PER-BUNDLE %-28s %8.2f us\n", name, reporter.Seconds(name) / kBundles * 1e6);
        reporter.PrintRatio("update folder: module / libzip", "BM_ModuleFromUpdateFolder", "BM_LibzipFromUpdateFolder");
        reporter.PrintRatio("package: module / libzip", "BM_ModuleFromPackage", "BM_LibzipFromPackage");
      });
  // Closes the archives before the static fixture is destroyed on exit and removes the folder they
  // lie in.
  engine::PackageArchive::CloseAll();
  return code;
}
