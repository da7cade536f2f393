// Engine overhead of one player frame: N behaviours whose hooks do nothing,
// against a plain loop making the same virtual calls on the same objects.
// Prints the cost per behaviour per frame and the ratio to the plain loop.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "engine/behaviour.h"
#include "engine/engine_reset.h"
#include "engine/game_object.h"
#include "engine/player.h"
#include "engine/time.h"

namespace {

class Idle : public engine::Behaviour {
 public:
  using engine::Behaviour::FixedUpdate;
  using engine::Behaviour::LateUpdate;
  using engine::Behaviour::Update;
};

std::vector<Idle*> MakeScene(int count, std::vector<std::shared_ptr<Idle>>& keep) {
  engine::ResetEngine();
  std::vector<Idle*> raw;
  for (int i = 0; i < count; ++i) {
    keep.push_back(engine::GameObject::Create("idle")->AddComponent<Idle>());
    raw.push_back(keep.back().get());
  }
  return raw;
}

// 50 frames a second with the default 0.02 s fixed step: each frame makes one
// FixedUpdate, one Update and one LateUpdate call per behaviour.
void BM_PlayerFrame(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<std::shared_ptr<Idle>> keep;
  MakeScene(count, keep);
  engine::Player player(engine::PlayerOptions{.fps = 50.0});
  player.RunFrame();  // Start calls happen here, outside the measurement
  for (auto _ : state) player.RunFrame();
  state.counters["per_behaviour"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  engine::ResetEngine();
}

void BM_PlainVirtualLoop(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<std::shared_ptr<Idle>> keep;
  std::vector<engine::Behaviour*> objects;
  for (Idle* idle : MakeScene(count, keep)) objects.push_back(idle);
  for (auto _ : state) {
    for (auto* b : objects) static_cast<Idle*>(b)->FixedUpdate();
    for (auto* b : objects) static_cast<Idle*>(b)->Update();
    for (auto* b : objects) static_cast<Idle*>(b)->LateUpdate();
    benchmark::ClobberMemory();
  }
  state.counters["per_behaviour"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  engine::ResetEngine();
}

BENCHMARK(BM_PlayerFrame)->Arg(16)->Arg(256);
BENCHMARK(BM_PlainVirtualLoop)->Arg(16)->Arg(256);

// Keeps each run's time per iteration so main can print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    for (int n : {16, 256}) {
      auto frame = times_.find("BM_PlayerFrame/" + std::to_string(n));
      auto plain = times_.find("BM_PlainVirtualLoop/" + std::to_string(n));
      if (frame == times_.end() || plain == times_.end()) continue;
      double per_behaviour_ns = frame->second / n;
      std::printf("N=%d: %.1f ns per behaviour per frame (target < 2000 ns), plain virtual loop %.1f ns, ratio %.1fx\n",
                  n, per_behaviour_ns, plain->second / n, frame->second / plain->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
