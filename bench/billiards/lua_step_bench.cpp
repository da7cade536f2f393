// One break stepped to rest from a script (engine:RunBallCollision(0.015) in a
// Lua loop, on an engine the script made) against the same break stepped from
// C++, on the same balls in the same run: the binding's cost per step.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "binding/binding.h"
#include "exposure/GameGenConfig.h"
#include "ratio_reporter.h"
#include "shot_setups.h"

namespace {

using billiards_test::ShotTable;

constexpr double kStep = 0.015;

int g_calls = 0;

void BM_BreakFromCpp(benchmark::State& state) {
  ShotTable shot(16);
  int calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    billiards_test::LayBenchmarkBreak(shot);
    state.ResumeTiming();
    calls = shot.RunToRest(kStep);
  }
  g_calls = calls;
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
  int calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    billiards_test::LayBenchmarkBreak(shot);
    state.ResumeTiming();
    calls = play.Invoke<int>(kStep);
  }
  if (calls != g_calls) state.SkipWithError("the script's shot took another number of steps");
  state.counters["steps"] = calls;
}

}  // namespace

BENCHMARK(BM_BreakFromCpp)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(BM_BreakFromLua)->Unit(benchmark::kMicrosecond)->Repetitions(3);

int main(int argc, char** argv) {
  return orv::bench::RunBenchmarks(argc, argv, {}, [](const orv::bench::RatioReporter& reporter) {
    const double cpp = reporter.Seconds("BM_BreakFromCpp") * 1e6;
    const double lua = reporter.Seconds("BM_BreakFromLua") * 1e6;
    if (cpp <= 0.0 || lua <= 0.0 || g_calls == 0) return;
    std::printf("\nbreak to rest: %d steps; from C++ %.1f us, from Lua %.1f us per shot\n", g_calls, cpp, lua);
    std::printf("binding cost per RunBallCollision call: %.0f ns\n", (lua - cpp) * 1000.0 / g_calls);
    reporter.PrintRatio("break stepped from Lua / from C++", "BM_BreakFromLua", "BM_BreakFromCpp");
  });
}
