#pragma once
// The reporter every benchmark program runs with: Google Benchmark's console
// output, plus each run's best time per iteration kept by name, so a program
// can print the ratio of two runs measured in the same process.

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orv::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Which clock the ratios compare: wall time, or the process's CPU time
  // (steadier on a loaded machine for single-threaded work). The console
  // output is tabular without colour codes, so it reads the same in a file.
  enum class Clock { Real, Cpu };

  explicit RatioReporter(Clock clock = Clock::Real, OutputOptions options = OO_Tabular);

  void ReportRuns(const std::vector<Run>& runs) override;

  // Best seconds per iteration over every repetition of `name` (the function
  // name with its arguments: "BM_Parse/1000"), or 0 when it did not run.
  double Seconds(const std::string& name) const;

  // Prints "RATIO <label> <a / b>x  (a / b; target <target>)" and returns the
  // ratio; prints nothing and returns 0 when either side did not run.
  double PrintRatio(std::string_view label, const std::string& a, const std::string& b,
                    std::string_view target = "none set") const;

 private:
  Clock clock_;
  std::map<std::string, double> best_;
};

struct BenchmarkRun {
  // Random interleaving of the runs' repetitions, which spreads the noise of a
  // shared machine over both sides of a ratio.
  bool interleave = false;
  RatioReporter::Clock clock = RatioReporter::Clock::Real;
  // Runs once the command line is read (so --help costs nothing) and before
  // the first benchmark: inputs that take long to make.
  std::function<void()> setUp;
};

// The main of every benchmark program: reads Google Benchmark's options, runs
// the benchmarks they select through a RatioReporter, then hands it to report
// for the program's figures and RATIO lines. Returns the exit code: 1, after
// a message on stderr, for an argument the library does not know.
int RunBenchmarks(int argc, char** argv, const BenchmarkRun& run,
                  const std::function<void(const RatioReporter&)>& report);

}  // namespace orv::bench
