/*
 * Turns byte counts into progress text on one stream, in a form picked once at construction: a bar
 * redrawn after a carriage return on a terminal, whole lines elsewhere. Show writes only when the
 * shown step moves, so frequent calls cost little output, and Done closes the bar's line.
 */
#include "update_progress.h"

#include <unistd.h>

#include <algorithm>
#include <string>

namespace orvplayer {
namespace {

constexpr int kBarWidth = 30;

std::string MiB(std::int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

}  // namespace

UpdateProgress::UpdateProgress(std::FILE* out) : out_(out), terminal_(::isatty(::fileno(out)) == 1) {}

void UpdateProgress::Show(std::int64_t doneBytes, std::int64_t totalBytes, std::int64_t doneFiles) {
  if (totalBytes <= 0) return;  // nothing to download (yet)
  const double fraction = std::clamp(static_cast<double>(doneBytes) / static_cast<double>(totalBytes), 0.0, 1.0);
  const int percent = static_cast<int>(fraction * 100.0);
  if (terminal_) {
    if (percent == last_percent_) return;
    last_percent_ = percent;
    const int filled = static_cast<int>(fraction * kBarWidth);
    std::fprintf(out_, "\r[%s%s] %3d%% %s/%s MiB, %lld files", std::string(filled, '#').c_str(),
                 std::string(kBarWidth - filled, ' ').c_str(), percent, MiB(doneBytes).c_str(), MiB(totalBytes).c_str(),
                 static_cast<long long>(doneFiles));
    drawn_ = true;
  } else {
    // For 455 of 1000 bytes percent is 45 and tenth 4, so the line says 40%. A later count that
    // falls back prints nothing, and the start at -1 lets 0% print once.
    const int tenth = percent / 10;
    if (tenth <= last_tenth_) return;
    last_tenth_ = tenth;
    std::fprintf(out_, "orv-player update: %d%% (%lld of %lld bytes, %lld files)\n", tenth * 10,
                 static_cast<long long>(doneBytes), static_cast<long long>(totalBytes),
                 static_cast<long long>(doneFiles));
  }
  std::fflush(out_);
}

void UpdateProgress::Done() {
  if (terminal_ && drawn_) std::fputc('\n', out_);
  drawn_ = false;
  std::fflush(out_);
}

}  // namespace orvplayer
