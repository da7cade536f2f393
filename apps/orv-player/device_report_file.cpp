#include "device_report_file.h"

#include <cstdio>

#include "base/DurableFile.h"

namespace orvplayer {
namespace {

// "=====...InitGame=====...", the line that opens and closes the report.
bool IsBanner(std::string_view line) {
  return line.starts_with("=====") && line.ends_with("=====") && line.find("InitGame") != std::string_view::npos;
}

}  // namespace

void DeviceReportFile::Write(engine::LogLevel level, std::string_view line) {
  if (written_ || level != engine::LogLevel::Info) return;
  if (!inside_) {
    if (!IsBanner(line)) return;
    inside_ = true;
    lines_.emplace_back(line);
    return;
  }
  lines_.emplace_back(line);
  if (!IsBanner(line)) return;
  written_ = true;
  std::string text;
  for (const auto& l : lines_) text.append(l).push_back('\n');
  // Called under the log's lock: report a failure on stderr, not through the log.
  if (const orv::FileStatus status = orv::WriteFileDurably(path_, text); status.failed())
    std::fprintf(stderr, "orv-player: cannot write the device report [%s]: %s\n", path_.c_str(),
                 status.reason().c_str());
}

}  // namespace orvplayer
