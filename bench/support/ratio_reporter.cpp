/*
 * Keeps the fastest time per iteration of each benchmark while the console output goes on as
 * usual, then turns pairs of those times into RATIO lines. RunBenchmarks sets the order: options,
 * setUp, the runs, which fill best_ through ReportRuns, and last the report, which reads it.
 */
#include "ratio_reporter.h"

#include <algorithm>
#include <cstdio>

namespace orv::bench {

RatioReporter::RatioReporter(Clock clock, OutputOptions options) : ConsoleReporter(options), clock_(clock) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // Aggregates such as a mean or median are left out, so only measured repetitions compete for
    // the best time.
    if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
    std::string name = run.run_name.function_name;
    if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
    // Seconds per iteration, whatever the unit of the display.
    const double adjusted = clock_ == Clock::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
    // The adjusted time is in the run's display unit: 12 ms reads as 12 and, divided by 1000,
    // gives 0.012 s.
    const double seconds = adjusted / benchmark::GetTimeUnitMultiplier(run.time_unit);
    auto [it, fresh] = best_.try_emplace(name, seconds);
    if (!fresh) it->second = std::min(it->second, seconds);
  }
  ConsoleReporter::ReportRuns(runs);
}

double RatioReporter::Seconds(const std::string& name) const {
  const auto it = best_.find(name);
  return it == best_.end() ? 0.0 : it->second;
}

double RatioReporter::PrintRatio(std::string_view label, const std::string& a, const std::string& b,
                                 std::string_view target) const {
  const double ta = Seconds(a);
  const double tb = Seconds(b);
  if (ta <= 0.0 || tb <= 0.0) return 0.0;
  const double ratio = ta / tb;
  std::printf("RATIO %-52.*s %8.3fx  (%s / %s; target %.*s)\n", static_cast<int>(label.size()), label.data(), ratio,
              a.c_str(), b.c_str(), static_cast<int>(target.size()), target.data());
  std::fflush(stdout);
  return ratio;
}

int RunBenchmarks(int argc, char** argv, const BenchmarkRun& run,
                  const std::function<void(const RatioReporter&)>& report) {
  std::vector<char*> args(argv, argv + argc);
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  // Goes right after the program name, so the same option given on the command line is read later
  // and wins.
  if (run.interleave) args.insert(args.begin() + 1, interleaving);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  if (run.setUp) run.setUp();
  RatioReporter reporter(run.clock);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  report(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace orv::bench
