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

// The output is made at temp() and replaces the final path on Commit(); if
// Commit() is never reached the temporary place is removed, so a failed run
// leaves nothing behind. An existing final output is only replaced when
// is_own_output says it is one this command made.
class StagedOutput {
 public:
  enum class Kind { File, Folder };
  StagedOutput(std::filesystem::path final_path, Kind kind, bool (*is_own_output)(const std::filesystem::path&));
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  const std::filesystem::path& temp() const { return temp_; }
  void Commit();

 private:
  std::filesystem::path final_;
  std::filesystem::path temp_;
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

// Two to four dot-separated decimal numbers, as the start-up repair compares them.
bool IsVersion(const std::string& version);
// Every regular file below folder as (path below it with "/", full path),
// sorted by path; names starting with "." are left out when skip_hidden.
std::vector<std::pair<std::string, std::filesystem::path>> ListFiles(const std::filesystem::path& folder,
                                                                     bool skip_hidden);
std::vector<std::uint8_t> ReadInputFile(const std::filesystem::path& path);
void WriteOutputFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, 16> Md5(std::span<const std::uint8_t> bytes);
std::string Hex(std::span<const std::uint8_t> bytes);

}  // namespace orvpack
