// One player frame of the booted game against the same frame made of plain
// C++ behaviours. The script side is the demo's shape: the StartGame object
// (ticks the Lua environment), the main camera's UILuaBridge holding the entry
// table, a UILuaBridge whose script has empty Update, LateUpdate and
// FixedUpdate, and a LuaBehaviour calling an empty preloaded Lua Update. The
// plain side has four behaviours whose three frame hooks do nothing. Prints
// the cost per behaviour per frame of each side and the ratio.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "assets/OrvAssetConsts.h"
#include "assets/OrvBundleNaming.h"
#include "engine/application.h"
#include "engine/asset_bundle_writer.h"
#include "engine/behaviour.h"
#include "engine/camera.h"
#include "engine/engine_reset.h"
#include "engine/game_object.h"
#include "engine/main_thread_queue.h"
#include "engine/player.h"
#include "exposure/GameGenConfig.h"
#include "lua/LuaModule.h"
#include "lua/UILuaBridge.h"
#include "ratio_reporter.h"
#include "shell/StartGame.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBehaviours = 4;

constexpr const char* kEntry = R"(
local scene = {}
function scene:Update(behaviour) end
LuaBehaviour.Create(Engine.GameObject("Holder"), scene):PreloadLuaFunctionAndSetEnabled("Update")
return scene
)";
constexpr const char* kPanel = R"(
local panel = {}
function panel:Update() end
function panel:LateUpdate() end
function panel:FixedUpdate() end
return panel
)";

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path.string());
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void WriteScriptBundle(const fs::path& bundles, const std::string& resourcePath, const std::string& text) {
  const std::string stored = resourcePath + std::string(orv::kScriptAssetSuffix);
  engine::AssetBundleWriter writer;
  writer.AddText(orv::AssetNameOfResource(stored), text);
  std::string error;
  auto bytes = writer.Finish(&error);
  if (!bytes) throw std::runtime_error("cannot build a bundle: " + error);
  WriteFile(bundles / orv::BundleNameOfResource(stored), std::string(bytes->begin(), bytes->end()));
}

// A desktop app in a temp folder whose package holds the two scripts.
class BenchApp {
 public:
  BenchApp() : root_(fs::temp_directory_path() / ("orv-boot-bench-" + std::to_string(::getpid()))) {
    const fs::path bundles = root_ / "package/assets/OrvBundles";
    WriteFile(bundles / OrvAssetConsts::OrvAssetBundleMainManifest, R"({"ABVersion": "1.0.0", "Details": {}})");
    WriteScriptBundle(bundles, "Lua/BilliardsGameLogic/vanto/VantoScene.lua", kEntry);
    WriteScriptBundle(bundles, "Lua/BilliardsGameLogic/bench/Panel.lua", kPanel);
    engine::AppLayout layout;
    layout.platform = engine::RuntimePlatform::LinuxPlayer;
    layout.product_name = "OrvBench";
    layout.data_path = (root_ / "package").string();
    layout.streaming_assets_path = (root_ / "package/assets").string();
    layout.persistent_data_path = (root_ / "data").string();
    layout.temporary_cache_path = (root_ / "cache").string();
    fs::create_directories(layout.persistent_data_path);
    engine::Application::SetLayout(layout);
    OrvAssetConsts::RefreshPaths();
    LuaModule::SetEnvironmentSetup(GameGenConfig::SetUpEnvironment);
  }
  ~BenchApp() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

 private:
  fs::path root_;
};

class Idle : public engine::Behaviour {
 protected:
  void Update() override {}
  void LateUpdate() override {}
  void FixedUpdate() override {}
};

void CountPerBehaviour(benchmark::State& state) {
  state.counters["per_behaviour"] =
      benchmark::Counter(kBehaviours, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// 50 frames a second with the 0.02 s fixed step: one FixedUpdate, Update and
// LateUpdate per behaviour each frame.
void BM_BootedGameFrame(benchmark::State& state) {
  BenchApp app;
  engine::ResetEngine();
  engine::Player player(engine::PlayerOptions{.fps = 50.0});
  auto camera = engine::GameObject::Create("Main Camera");
  camera->SetTag("MainCamera");
  camera->AddComponent<engine::Camera>();
  camera->AddComponent<UILuaBridge>();
  engine::GameObject::Create("StartGame")->AddComponent<StartGame>();
  player.RunFrames(3);  // boot: module init, repairs, entry
  auto panel = engine::GameObject::Create("Panel");
  panel->SetActive(false);
  panel->AddComponent<UILuaBridge>()->luaPath = "bench/Panel";
  panel->SetActive(true);
  player.RunFrames(2);
  if (engine::Player::UnhandledExceptionCount() > 0) {
    state.SkipWithError("the game did not boot");
    return;
  }
  for (auto _ : state) player.RunFrame();
  CountPerBehaviour(state);
  player.Quit();
  engine::MainThreadQueue::Drain();
  engine::ResetEngine();
}

void BM_PlainBehavioursFrame(benchmark::State& state) {
  engine::ResetEngine();
  engine::Player player(engine::PlayerOptions{.fps = 50.0});
  for (int i = 0; i < kBehaviours; ++i) engine::GameObject::Create("Plain")->AddComponent<Idle>();
  player.RunFrames(2);
  for (auto _ : state) player.RunFrame();
  CountPerBehaviour(state);
  engine::ResetEngine();
}

BENCHMARK(BM_BootedGameFrame);
BENCHMARK(BM_PlainBehavioursFrame);

void PrintFigures(const orv::bench::RatioReporter& reporter) {
  const double script = reporter.Seconds("BM_BootedGameFrame") * 1e9;
  const double plain = reporter.Seconds("BM_PlainBehavioursFrame") * 1e9;
  if (script <= 0 || plain <= 0) return;
  std::printf(
      "frame of %d behaviours: script host %.0f ns (%.0f ns per behaviour), plain C++ %.0f ns (%.0f ns per "
      "behaviour); script overhead %.0f ns per behaviour\n",
      kBehaviours, script, script / kBehaviours, plain, plain / kBehaviours, (script - plain) / kBehaviours);
  reporter.PrintRatio("booted game frame / plain behaviours frame", "BM_BootedGameFrame", "BM_PlainBehavioursFrame");
}

}  // namespace

int main(int argc, char** argv) { return orv::bench::RunBenchmarks(argc, argv, {}, PrintFigures); }
