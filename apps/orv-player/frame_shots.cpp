/*
 * Prepares a folder for numbered PNG frames, chooses which frames to keep, passes their pixels to
 * a writer and reports progress. PrepareFolder belongs before construction, since the constructor
 * checks nothing on disk. During play the caller asks Wants about each frame and calls Keep for
 * the chosen ones; Finish then ends the writing and returns its error, and the destructor calls it
 * too.
 */
#include "frame_shots.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <system_error>

namespace orvplayer {
namespace {

namespace fs = std::filesystem;

// "frame_" + five or more digits + ".png": what a run writes.
bool IsFrameName(const std::string& name) {
  constexpr std::string_view prefix = "frame_", suffix = ".png";
  // The shortest match has 6 + 5 + 4 = 15 characters. The length test comes first so the
  // subtraction in the suffix test cannot wrap below zero.
  if (name.size() < prefix.size() + 5 + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  for (std::size_t i = prefix.size(); i < name.size() - suffix.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

}  // namespace

std::optional<std::string> FrameShots::PrepareFolder(const std::string& dir, bool force) {
  std::error_code ec;
  const fs::path path(dir);
  // A bare name such as "shots" has an empty parent path, which means the current folder.
  const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (!fs::exists(path, ec)) {
    if (!fs::is_directory(parent, ec))
      return "the shots folder's parent [" + parent.string() + "] is not a folder that exists";
    if (!fs::create_directory(path, ec) || ec) return "cannot make the shots folder [" + dir + "]: " + ec.message();
    return std::nullopt;
  }
  if (!fs::is_directory(path, ec)) return "the shots folder [" + dir + "] is not a folder";
  // Frames are collected first and removed only after the whole folder has been checked, so one
  // foreign entry stops the run before anything is deleted, even with `force`.
  std::vector<fs::path> frames;
  for (const auto& entry : fs::directory_iterator(path, ec)) {
    const std::string name = entry.path().filename().string();
    if (!IsFrameName(name) || !entry.is_regular_file(ec))
      return "the shots folder [" + dir + "] holds other things than frames (" + name +
             "); give an empty or a new folder";
    frames.push_back(entry.path());
  }
  // A folder that cannot be opened gives an iterator already at its end. Without this test it
  // would pass for an empty folder.
  if (ec) return "cannot read the shots folder [" + dir + "]: " + ec.message();
  if (frames.empty()) return std::nullopt;
  if (!force)
    return "the shots folder [" + dir + "] holds " + std::to_string(frames.size()) +
           " frames of an earlier run; --force replaces them";
  for (const auto& frame : frames)
    if (!fs::remove(frame, ec) || ec) return "cannot remove [" + frame.string() + "]: " + ec.message();
  return std::nullopt;
}

FrameShots::FrameShots(std::string dir, int every, std::FILE* progress)
    : dir_(std::move(dir)),
      every_(every < 1 ? 1 : every),
      progress_(progress),
      terminal_(progress && ::isatty(::fileno(progress)) == 1),
      last_shown_(std::chrono::steady_clock::now()) {}

FrameShots::~FrameShots() { Finish(); }

bool FrameShots::Wants(int frame, bool drawn) {
  // The first drawn frame anchors the count: with first_ 7 and every_ 3, frames 7, 10 and 13 are
  // kept. Once it is set, `drawn` no longer matters.
  if (first_ < 0) {
    if (!drawn) return false;
    first_ = frame;
  }
  return (frame - first_) % every_ == 0;
}

void FrameShots::Keep(int frame, std::vector<engine::Color32> pixels, int width, int height) {
  char name[32];
  // Pads to five digits and grows beyond 99999, which IsFrameName accepts as well.
  std::snprintf(name, sizeof name, "frame_%05d.png", frame);
  writer_.Write((fs::path(dir_) / name).string(), std::move(pixels), width, height);
  ShowProgress(false);
}

std::optional<std::string> FrameShots::Finish() {
  // Guards against the second call from the destructor. The writer finishes before the last
  // progress line, so that line shows the final count.
  if (!finished_) {
    finished_ = true;
    writer_.Finish();
    ShowProgress(true);
  }
  return writer_.error();
}

void FrameShots::ShowProgress(bool last) {
  if (!progress_) return;
  const auto now = std::chrono::steady_clock::now();
  // On a terminal the line is redrawn a few times a second; otherwise a line about once a second.
  const auto gap = terminal_ ? std::chrono::milliseconds(250) : std::chrono::milliseconds(1000);
  if (!last && now - last_shown_ < gap) return;
  last_shown_ = now;
  const std::size_t written = writer_.written();
  // Without a terminal, a run that wrote nothing stays silent. On a terminal the last call still
  // prints its line.
  if (last && written == 0 && !terminal_) return;
  // The carriage return redraws the same terminal line; the newline comes only with the last one.
  std::fprintf(progress_, "%sorv-player: %zu frames written to %s%s", terminal_ ? "\r" : "", written, dir_.c_str(),
               terminal_ && !last ? "" : "\n");
  std::fflush(progress_);
}

}  // namespace orvplayer
