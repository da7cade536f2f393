#pragma once
// With --dev, the device report the game writes to the log at start is also
// kept as a file in the data folder, where a tester finds it after the run.

#include <string>
#include <vector>

#include "engine/log.h"

namespace orvplayer {

inline constexpr const char* kDeviceReportFileName = "device-report.txt";

// A log sink that collects the report's lines, from its opening banner to its
// closing one, and then writes them to `path` (durably, replacing an older report).
class DeviceReportFile final : public engine::LogSink {
 public:
  explicit DeviceReportFile(std::string path) : path_(std::move(path)) {}
  void Write(engine::LogLevel level, std::string_view line) override;

 private:
  std::string path_;
  std::vector<std::string> lines_;
  bool inside_ = false;
  bool written_ = false;
};

}  // namespace orvplayer
