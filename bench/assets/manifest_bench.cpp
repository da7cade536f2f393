// Reading and writing a bundle manifest of 1,000, 10,000 and 100,000 bundles:
// the cost must grow linearly, and reading must stay close to a plain
// RapidJSON document parse of the same text (parsing alone, and parsing with
// freeing the result, where the manifest's many small allocations show). Both sides run interleaved, in
// repetitions shuffled among each other, so the load of a shared machine falls
// on both alike.

#include <rapidjson/document.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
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

constexpr int kSizes[] = {1000, 10000, 100000};

const std::string& Text(int bundles) {
  static const std::string texts[] = {ManifestText(kSizes[0]), ManifestText(kSizes[1]), ManifestText(kSizes[2])};
  for (int i = 0; i < 3; ++i)
    if (bundles == kSizes[i]) return texts[i];
  throw std::invalid_argument("no manifest of that size");
}

// Parsing alone, the result freed outside the measurement; or parsing and
// freeing, as replacing a manifest does.
template <bool kTimeTheFree, class Parse>
void TimeParse(benchmark::State& state, Parse parse) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto result = parse(text);
    benchmark::DoNotOptimize(result);
    if constexpr (!kTimeTheFree) state.PauseTiming();
    result.reset();
    if constexpr (!kTimeTheFree) state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

std::unique_ptr<OrvAssetBundleManifest> ParseManifest(const std::string& text) {
  return std::make_unique<OrvAssetBundleManifest>(OrvAssetBundleManifest::FromJSON(text));
}

// The peer: RapidJSON's own document tree of the same text, no binding.
std::unique_ptr<rapidjson::Document> ParseDocument(const std::string& text) {
  auto doc = std::make_unique<rapidjson::Document>();
  doc->Parse(text.data(), text.size());
  return doc;
}

void BM_ManifestParse(benchmark::State& state) { TimeParse<false>(state, ParseManifest); }
void BM_RapidJsonDomParse(benchmark::State& state) { TimeParse<false>(state, ParseDocument); }
void BM_ManifestParseAndFree(benchmark::State& state) { TimeParse<true>(state, ParseManifest); }
void BM_RapidJsonDomParseAndFree(benchmark::State& state) { TimeParse<true>(state, ParseDocument); }

void BM_ManifestWrite(benchmark::State& state) {
  const auto manifest = OrvAssetBundleManifest::FromJSON(Text(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto json = manifest.ToJSON(true);
    benchmark::DoNotOptimize(json);
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int size : kSizes) b->Arg(size);
  b->Unit(benchmark::kMicrosecond)->Repetitions(5);
}

BENCHMARK(BM_ManifestParse)->Apply(Sizes);
BENCHMARK(BM_ManifestWrite)->Apply(Sizes);
BENCHMARK(BM_RapidJsonDomParse)->Apply(Sizes);
BENCHMARK(BM_ManifestParseAndFree)->Apply(Sizes);
BENCHMARK(BM_RapidJsonDomParseAndFree)->Apply(Sizes);

void PrintFigures(const orv::bench::RatioReporter& reporter) {
  std::printf("\n");
  for (int size : kSizes) {
    const std::string n = std::to_string(size);
    std::printf(
        "%6d bundles, %8zu bytes, per bundle: parse %.3f us (DOM %.3f us), parse and free %.3f us (DOM %.3f us), "
        "write %.3f us\n",
        size, Text(size).size(), reporter.Seconds("BM_ManifestParse/" + n) * 1e6 / size,
        reporter.Seconds("BM_RapidJsonDomParse/" + n) * 1e6 / size,
        reporter.Seconds("BM_ManifestParseAndFree/" + n) * 1e6 / size,
        reporter.Seconds("BM_RapidJsonDomParseAndFree/" + n) * 1e6 / size,
        reporter.Seconds("BM_ManifestWrite/" + n) * 1e6 / size);
  }
  for (const char* what : {"BM_ManifestParse", "BM_ManifestWrite", "BM_RapidJsonDomParse", "BM_ManifestParseAndFree",
                           "BM_RapidJsonDomParseAndFree"}) {
    const std::string name(what);
    reporter.PrintRatio(name + ", 10k / 1k bundles", name + "/10000", name + "/1000", "<= 12x");
    reporter.PrintRatio(name + ", 100k / 10k bundles", name + "/100000", name + "/10000", "<= 12x");
  }
  for (int size : kSizes) {
    const std::string n = std::to_string(size);
    reporter.PrintRatio("parse / RapidJSON DOM, " + n + " bundles", "BM_ManifestParse/" + n,
                        "BM_RapidJsonDomParse/" + n, "<= 2x");
    reporter.PrintRatio("parse and free / RapidJSON DOM, " + n + " bundles", "BM_ManifestParseAndFree/" + n,
                        "BM_RapidJsonDomParseAndFree/" + n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The texts are made before any run is timed.
  return orv::bench::RunBenchmarks(argc, argv,
                                   {.interleave = true,
                                    .setUp =
                                        [] {
                                          for (int size : kSizes) Text(size);
                                        }},
                                   PrintFigures);
}
