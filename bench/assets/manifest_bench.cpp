// Reading and writing a bundle manifest of 1,000 and 10,000 bundles: the cost
// must grow linearly, and reading must stay close to a plain RapidJSON
// document parse of the same text.

#include <rapidjson/document.h>

#include <string>

#include "assets/OrvAssetBundleManifest.h"
#include "ratio_reporter.h"

namespace {

// A manifest as orv-pack writes it: every bundle with a hash, a third of them
// with one to three dependencies on others.
std::string ManifestText(int bundles) {
  OrvAssetBundleManifest manifest;
  manifest.SetPipeline("orv-pack");
  manifest.SetQuendaVersion("orv-engine 0.1");
  manifest.SetHash("0123456789abcdef0123456789abcdef");
  manifest.SetBuildTarget("Android");
  manifest.SetABVersion("1.0.12");
  OrvAssetBundleDetailsMap details;
  auto name = [](int i) { return "lua/billiardsgamelogic/module" + std::to_string(i) + "-orvdot-lua-orvdot-bytes"; };
  for (int i = 0; i < bundles; ++i) {
    std::vector<std::string> deps;
    if (i % 3 == 0)
      for (int k = 1; k <= 1 + i % 3 + (i / 3) % 3 && i + k < bundles; ++k) deps.push_back(name(i + k));
    char hash[33];
    std::snprintf(hash, sizeof hash, "%032x", static_cast<unsigned>(i) * 2654435761u);
    details.Set(name(i), OrvAssetBundleDetails(std::string(hash), std::move(deps)));
  }
  manifest.SetDetails(std::move(details));
  return manifest.ToJSON(true);
}

const std::string& Text(int bundles) {
  static const std::string small = ManifestText(1000);
  static const std::string large = ManifestText(10000);
  return bundles == 1000 ? small : large;
}

void BM_ManifestParse(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto manifest = OrvAssetBundleManifest::FromJSON(text);
    benchmark::DoNotOptimize(manifest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ManifestWrite(benchmark::State& state) {
  const auto manifest = OrvAssetBundleManifest::FromJSON(Text(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto json = manifest.ToJSON(true);
    benchmark::DoNotOptimize(json);
  }
}

// The peer: RapidJSON's own document tree of the same text, no binding.
void BM_RapidJsonDomParse(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(doc);
  }
}

BENCHMARK(BM_ManifestParse)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ManifestWrite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RapidJsonDomParse)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (!orv::bench::InitializeBenchmarks(argc, argv)) return 1;
  orv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("manifest text: %zu bytes for 1,000 bundles, %zu bytes for 10,000\n", Text(1000).size(),
              Text(10000).size());
  reporter.PrintRatio("parse 10k / 1k bundles", "BM_ManifestParse/10000", "BM_ManifestParse/1000", "<= 12x");
  reporter.PrintRatio("write 10k / 1k bundles", "BM_ManifestWrite/10000", "BM_ManifestWrite/1000", "<= 12x");
  reporter.PrintRatio("parse vs RapidJSON DOM, 10k bundles", "BM_ManifestParse/10000", "BM_RapidJsonDomParse/10000",
                      "<= 2x");
  reporter.PrintRatio("parse vs RapidJSON DOM, 1k bundles", "BM_ManifestParse/1000", "BM_RapidJsonDomParse/1000",
                      "<= 2x");
  benchmark::Shutdown();
  return 0;
}
