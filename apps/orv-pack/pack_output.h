#pragma once
// What the bundles and package commands share: bad-input errors, output
// built in a temporary place beside its final path and moved there only when
// complete, a progress line for long runs, and MD5 content hashes.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/ProgramErrors.h"

namespace orvpack {

// Bad input: printed as one line, exit 2.
using orv::cli::BadInput;

// What every command does with OUT. An existing OUT is replaced when it is
// an earlier output of the same command (`is_own_output` recognises one) or
// with --force, and refused otherwise; OUT may not be a source, lie inside
// one or hold one; missing parent folders are created. The output is made at
// temp(), beside OUT, and moved into place by Commit(); a run that never
// commits leaves nothing behind, not even the parent folders it created.
struct OutputRules {
  std::string command;  // "bundles", for messages
  bool (*is_own_output)(const std::filesystem::path&) = nullptr;
  bool force = false;
  std::vector<std::filesystem::path> sources;  // folders and files the command reads
};

class StagedOutput {
 public:
  enum class Kind { File, Folder };
  StagedOutput(std::filesystem::path final_path, Kind kind, const OutputRules& rules);
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  const std::filesystem::path& temp() const { return temp_; }
  void Commit();

 private:
  std::filesystem::path final_;
  std::filesystem::path temp_;
  std::filesystem::path created_parent_;  // the outermost folder made for OUT, if any
  Kind kind_;
  bool committed_ = false;
};

// Prints "<label>: done/total <unit>" to stderr at most once a second.
class Progress {
 public:
  Progress(std::string label, std::size_t total, std::string unit);
  void Step();

 private:
  std::string label_;
  std::string unit_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::chrono::steady_clock::time_point last_;
};

// The whole of an input file; a folder, a missing file or a failed read is bad input.
std::vector<std::uint8_t> ReadInputFile(const std::filesystem::path& path);
void WriteOutputFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, 16> Md5(std::span<const std::uint8_t> bytes);
std::string Hex(std::span<const std::uint8_t> bytes);

}  // namespace orvpack
