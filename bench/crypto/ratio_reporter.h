#pragma once
// Console output as usual, plus the best time of each benchmark, so main can
// print each measured pair as a ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>

namespace orv::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto [it, fresh] = best_.try_emplace(run.run_name.function_name, std::numeric_limits<double>::infinity());
      // Seconds per iteration, whatever the unit of the display.
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      it->second = std::min(it->second, seconds);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Best seconds per iteration of `name`, or 0 if it did not run.
  double Best(const std::string& name) const {
    const auto it = best_.find(name);
    return it == best_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> best_;
};

}  // namespace orv::bench
