#pragma once
// Console output of Google Benchmark plus the time of every run by name, so a
// program can print ratios between runs measured in the same process.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace orv::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) seconds_[run.benchmark_name()] = run.GetAdjustedRealTime() * Scale(run);
    ConsoleReporter::ReportRuns(runs);
  }
  // Seconds per iteration, or a negative value when the run is missing.
  double Seconds(const std::string& name) const {
    const auto it = seconds_.find(name);
    return it == seconds_.end() ? -1.0 : it->second;
  }
  void PrintRatio(const char* label, const std::string& a, const std::string& b, const char* target) const {
    const double ta = Seconds(a);
    const double tb = Seconds(b);
    if (ta < 0 || tb <= 0) return;
    std::printf("RATIO %-48s %8.2fx  (%s / %s; target %s)\n", label, ta / tb, a.c_str(), b.c_str(), target);
  }

 private:
  static double Scale(const Run& run) {
    switch (run.time_unit) {
      case benchmark::kNanosecond: return 1e-9;
      case benchmark::kMicrosecond: return 1e-6;
      case benchmark::kMillisecond: return 1e-3;
      default: return 1.0;
    }
  }
  std::map<std::string, double> seconds_;
};

}  // namespace orv::bench
