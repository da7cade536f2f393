// The cost of one pass of RunBallCollision's search loop, and so of a call
// that reaches MAX_PASSES_PER_CALL, against the cost per pass of an ordinary
// break measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "billiards/CollisionEngine.h"
#include "engine/log.h"
#include "engine_access.h"
#include "shot_setups.h"

namespace {

using Billiards::CollisionEngine;
using billiards_test::ShotTable;

constexpr double kStep = 0.015;

// Nanoseconds per pass, by case, and of the break.
std::map<std::string, double> g_passCost;
double g_breakPassCost = 0.0;

// A slow ball held against the jaw of pocket 4 (the long-step fixture), with
// `others` more balls sliding along the top cushion, each outside the edge
// filter's band so that its search makes every cushion and jaw test.
void LayStuck(ShotTable& shot, std::size_t others) {
  shot.ball(0).position->Reset(-6.197024769745606, 203.23252437686244);
  shot.ball(0).velocity->Reset(1.4463557311911013, 0.5205449520298997);
  shot.ball(0).w->Reset(-0.13504839164130245, 0.3752375553289751, 94.97243295441069);
  for (std::size_t i = 1; i <= others; ++i) {
    shot.ball(i).position->Reset(-350.0 + 30.0 * static_cast<double>(i), -185.0);
    shot.ball(i).velocity->Reset(60.0, 0.0);
  }
}

void BM_CallAtTheBound(benchmark::State& state) {
  const auto others = static_cast<std::size_t>(state.range(0));
  const auto start = std::chrono::steady_clock::now();
  double paused = 0.0;
  for (auto _ : state) {
    const auto pause = std::chrono::steady_clock::now();
    state.PauseTiming();
    ShotTable shot(static_cast<int>(others + 1));
    LayStuck(shot, others);
    state.ResumeTiming();
    paused += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - pause).count();
    shot.engine.RunBallCollision(kStep);
    if (Billiards::CollisionEngineTestAccess::LastPassCount(shot.engine) != CollisionEngine::MAX_PASSES_PER_CALL)
      state.SkipWithError("the set-up did not reach the bound");
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() - paused;
  g_passCost["stuck ball + " + std::to_string(others) + " sliding"] =
      ns / (static_cast<double>(state.iterations()) * CollisionEngine::MAX_PASSES_PER_CALL);
}

// The ordinary break, stepped to rest: its passes counted, then timed.
void BM_BreakPerPass(benchmark::State& state) {
  ShotTable shot(16);
  long passes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    billiards_test::LayBenchmarkBreak(shot);
    passes = 0;
    for (int call = 0; call < 20000; ++call) {
      const bool more = shot.engine.RunBallCollision(kStep);
      passes += Billiards::CollisionEngineTestAccess::LastPassCount(shot.engine);
      if (!more) break;
    }
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  g_breakPassCost = ns / (static_cast<double>(state.iterations()) * static_cast<double>(passes));
  state.counters["passes"] = static_cast<double>(passes);
}

void Report() {
  std::printf("\ncost of one pass of the search loop (MAX_PASSES_PER_CALL = %d):\n",
              CollisionEngine::MAX_PASSES_PER_CALL);
  for (const auto& [name, ns] : g_passCost) {
    std::printf("  %-28s %7.1f ns per pass, a call at the bound %.2f s", name.c_str(), ns,
                ns * CollisionEngine::MAX_PASSES_PER_CALL * 1e-9);
    if (g_breakPassCost > 0.0) std::printf(", %.2fx a pass of the break", ns / g_breakPassCost);
    std::printf("\n");
  }
  if (g_breakPassCost > 0.0) std::printf("  %-28s %7.1f ns per pass (baseline)\n", "16-ball break", g_breakPassCost);
}

}  // namespace

BENCHMARK(BM_CallAtTheBound)->Arg(0)->Arg(15)->Arg(21)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BreakPerPass)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  // The call at the bound logs one error line each time; the figures are what matters here.
  engine::Log::ClearSinks();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Report();
  return 0;
}
