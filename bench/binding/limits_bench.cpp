// What the scripts' limits cost: the same Lua loop in an environment with the
// watchdog's instruction hook and the capped heap, and in one without either.

#include <benchmark/benchmark.h>

#include <memory>

#include "binding/binding.h"
#include "ratio_reporter.h"

namespace {

// Arithmetic, calls and table allocation: what a game's frame function does.
constexpr const char* kLoop = R"(
  return function(n)
    local sum, t = 0, nil
    for i = 1, n do
      t = {i, i * 2}
      sum = sum + t[1] + math.floor(t[2] / 3)
    end
    return sum
  end)";

void Run(benchmark::State& state, const binding::LuaEnvOptions& options) {
  auto env = binding::LuaEnv::Create(options);
  auto loop = env->DoString(kLoop).at(0).As<binding::LuaFunction>();
  for (auto _ : state) benchmark::DoNotOptimize(loop.Invoke<double>(10000));
}

void BM_LoopUnlimited(benchmark::State& state) { Run(state, {}); }

void BM_LoopWithLimits(benchmark::State& state) {
  binding::LuaEnvOptions options;
  options.call_time_limit = 5;
  options.memory_limit = std::size_t{1} << 30;
  Run(state, options);
}

BENCHMARK(BM_LoopUnlimited);
BENCHMARK(BM_LoopWithLimits);

}  // namespace

int main(int argc, char** argv) {
  return orv::bench::RunBenchmarks(argc, argv, {.interleave = true, .clock = orv::bench::RatioReporter::Clock::Cpu},
                                   [](const orv::bench::RatioReporter& reporter) {
                                     reporter.PrintRatio("Lua loop, with the watchdog and heap cap / without",
                                                         "BM_LoopWithLimits", "BM_LoopUnlimited");
                                   });
}
