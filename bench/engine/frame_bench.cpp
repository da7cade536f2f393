// Engine overhead of one player frame: N behaviours whose hooks do nothing,
// against a plain loop making the same virtual calls on the same objects.
// Prints the cost per behaviour per frame and the ratio to the plain loop.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/behaviour.h"
#include "engine/engine_reset.h"
#include "engine/game_object.h"
#include "engine/player.h"
#include "engine/time.h"
#include "ratio_reporter.h"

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

void PrintFigures(const orv::bench::RatioReporter& reporter) {
  for (int n : {16, 256}) {
    const std::string frame = "BM_PlayerFrame/" + std::to_string(n);
    const std::string plain = "BM_PlainVirtualLoop/" + std::to_string(n);
    if (reporter.Seconds(frame) <= 0 || reporter.Seconds(plain) <= 0) continue;
    std::printf("N=%d: %.1f ns per behaviour per frame (target < 2000 ns), plain virtual loop %.1f ns\n", n,
                reporter.Seconds(frame) * 1e9 / n, reporter.Seconds(plain) * 1e9 / n);
    reporter.PrintRatio("player frame / plain virtual loop, N=" + std::to_string(n), frame, plain);
  }
}

}  // namespace

int main(int argc, char** argv) { return orv::bench::RunBenchmarks(argc, argv, {}, PrintFigures); }
