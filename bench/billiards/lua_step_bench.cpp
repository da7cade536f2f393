// One break stepped to rest from a script (engine:RunBallCollision(0.015) in a
// Lua loop, on an engine the script made) against the same break stepped from
// C++, on the same balls in the same run: the binding's cost per step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "binding/binding.h"
#include "exposure/GameGenConfig.h"
#include "shot_setups.h"

namespace {

using billiards_test::ShotTable;

constexpr double kStep = 0.015;

struct Figures {
  int calls = 0;
  double cpp = 0.0;  // best microseconds per shot
  double lua = 0.0;
  ~Figures() {
    if (cpp <= 0.0 || lua <= 0.0 || calls == 0) return;
    std::printf("\nbreak to rest: %d steps; from C++ %.1f us, from Lua %.1f us per shot\n", calls, cpp, lua);
    std::printf("ratio lua/cpp per shot: %.3f; binding cost per RunBallCollision call: %.0f ns\n", lua / cpp,
                (lua - cpp) * 1000.0 / calls);
  }
};
Figures g_figures;

void Keep(benchmark::State& state, double total_us, double& best) {
  if (state.iterations() == 0) return;
  const double us = total_us / static_cast<double>(state.iterations());
  if (best == 0.0 || us < best) best = us;
}

using Clock = std::chrono::steady_clock;

void BM_BreakFromCpp(benchmark::State& state) {
  ShotTable shot(16);
  double total = 0.0;
  int calls = 0;
  for (auto _ : state) {
    billiards_test::LayBenchmarkBreak(shot);
    const auto start = Clock::now();
    calls = shot.RunToRest(kStep);
    total += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  }
  g_figures.calls = calls;
  Keep(state, total, g_figures.cpp);
  state.counters["steps"] = calls;
}

void BM_BreakFromLua(benchmark::State& state) {
  ShotTable shot(16);
  auto env = binding::LuaEnv::Create();
  GameGenConfig::SetUpEnvironment(env);
  // The script's engine works on the C++ table's lists, which C++ lays out.
  env->Globals().Set("cppTable", std::shared_ptr<Billiards::TableData>(std::shared_ptr<void>(), &shot.table));
  env->DoString(R"(
    local engine = Billiards.CollisionEngine()
    engine:Init(cppTable.AllBallArr, cppTable.PocketPoints, cppTable.Vertexs)
    function play(step)
      local calls = 0
      repeat calls = calls + 1 until not engine:RunBallCollision(step) or calls >= 20000
      return calls
    end
  )");
  const binding::LuaFunction play(*env->Globals().GetFunction("play"));
  double total = 0.0;
  int calls = 0;
  for (auto _ : state) {
    billiards_test::LayBenchmarkBreak(shot);
    const auto start = Clock::now();
    calls = play.Invoke<int>(kStep);
    total += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  }
  if (calls != g_figures.calls) state.SkipWithError("the script's shot took another number of steps");
  Keep(state, total, g_figures.lua);
  state.counters["steps"] = calls;
}

}  // namespace

BENCHMARK(BM_BreakFromCpp)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(BM_BreakFromLua)->Unit(benchmark::kMicrosecond)->Repetitions(3);

BENCHMARK_MAIN();
