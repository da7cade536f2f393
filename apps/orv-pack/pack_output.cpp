/*
 * Builds a command's output under a hidden name beside OUT and swaps it in by rename, with helpers
 * for whole-file reads and writes, progress lines and hex digests. A StagedOutput checks OUT
 * against the sources and against what already stands there, creates missing parents and picks the
 * temporary name; the caller then fills temp() and calls Commit(). Leaving the scope without a
 * successful Commit() makes the destructor delete what was staged. Unusable arguments and
 * unreadable inputs raise BadInput, while failed writes and renames raise std::runtime_error.
 */
#include "pack_output.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#include "engine/whole_file.h"
#include "engine/zip_reader.h"
#include "pack_source.h"

namespace orvpack {
namespace fs = std::filesystem;

namespace {

// Stays in OUT's own folder because a rename cannot cross file systems. "out.zip" gives a name
// such as ".out.zip.orv-pack-tmp-4321-987654"; the process number and the random number keep
// parallel runs apart.
fs::path SiblingName(const fs::path& final_path, std::string_view tag) {
  std::random_device random;
  const fs::path parent = final_path.has_parent_path() ? final_path.parent_path() : fs::path(".");
  std::string name(1, '.');
  name.append(final_path.filename().string()).append(".").append(tag);
  name.append("-").append(std::to_string(::getpid())).append("-").append(std::to_string(random()));
  return parent / name;
}

}  // namespace

StagedOutput::StagedOutput(fs::path final_path, Kind kind, const OutputRules& rules)
    : final_(std::move(final_path)), kind_(kind) {
  if (final_.filename().empty() || final_.filename() == "." || final_.filename() == "..")
    throw BadInput("the output path " + final_.string() + " names no file or folder");
  const fs::path real_final = ResolvedPath(final_);
  // Tested both ways: an OUT inside a source would write into the input, and replacing an OUT that
  // holds a source would delete that source.
  for (const fs::path& source : rules.sources) {
    const fs::path real_source = ResolvedPath(source);
    if (IsSameOrInside(real_final, real_source) || IsSameOrInside(real_source, real_final))
      throw BadInput("OUT " + final_.string() + " and the input " + source.string() +
                     " must not be the same or lie inside each other");
  }
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link at OUT also counts as existing.
  // Without a recogniser in the rules, only --force allows the replacement.
  if (fs::exists(fs::symlink_status(final_, ec)) && !rules.force &&
      !(rules.is_own_output && rules.is_own_output(final_)))
    throw BadInput(final_.string() + " exists and is not an output of orv-pack " + rules.command +
                   "; remove it, choose another path, or pass --force to replace it");

  const fs::path parent = final_.has_parent_path() ? final_.parent_path() : fs::path(".");
  // Climbs to the outermost missing folder: for a/b/c/out.zip with only a present it visits a/b/c,
  // then a/b, and keeps a/b. This must come before create_directories, after which nothing is
  // missing.
  for (fs::path missing = parent; !missing.empty() && !fs::exists(fs::symlink_status(missing, ec));
       missing = missing.parent_path()) {
    created_parent_ = missing;
    // A root is its own parent, so without this the climb would not end.
    if (missing == missing.parent_path()) break;
  }
  fs::create_directories(parent, ec);
  if (ec || !fs::is_directory(parent, ec))
    throw BadInput("cannot create the folder " + parent.string() + " for OUT" + (ec ? ": " + ec.message() : ""));
  temp_ = SiblingName(final_, "orv-pack-tmp");
  // For Kind::File nothing exists at temp_ yet; the caller creates it.
  if (kind_ == Kind::Folder) {
    fs::create_directory(temp_, ec);
    if (ec) throw std::runtime_error("cannot create " + temp_.string() + ": " + ec.message());
  }
}

StagedOutput::~StagedOutput() {
  if (committed_) return;
  std::error_code ec;
  fs::remove_all(temp_, ec);
  if (!created_parent_.empty()) fs::remove_all(created_parent_, ec);
}

void StagedOutput::Commit() {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(final_, ec))) {
    fs::rename(temp_, final_, ec);
    if (ec) throw std::runtime_error("cannot move the output to " + final_.string() + ": " + ec.message());
    committed_ = true;
    return;
  }
  // The old output is moved aside first and removed only once the new one is in place.
  const fs::path old = SiblingName(final_, "orv-pack-old");
  fs::rename(final_, old, ec);
  if (ec) throw std::runtime_error("cannot replace " + final_.string() + ": " + ec.message());
  fs::rename(temp_, final_, ec);
  // The old output goes back under its name, and since committed_ is still false the destructor
  // clears temp_.
  if (ec) {
    std::error_code ignored;
    fs::rename(old, final_, ignored);
    throw std::runtime_error("cannot move the output to " + final_.string() + ": " + ec.message());
  }
  // Set before the old copy is deleted: the new output is already in place, and a failed deletion
  // does not turn the run into a failure.
  committed_ = true;
  fs::remove_all(old, ec);
}

Progress::Progress(std::string label, std::size_t total, std::string unit)
    : label_(std::move(label)), unit_(std::move(unit)), total_(total), last_(std::chrono::steady_clock::now()) {}

void Progress::Step() {
  ++done_;
  const auto now = std::chrono::steady_clock::now();
  // The step is counted even when no line is printed; a run shorter than a second prints nothing.
  if (now - last_ < std::chrono::seconds(1)) return;
  last_ = now;
  std::fprintf(stderr, "%s: %zu/%zu %s\n", label_.c_str(), done_, total_, unit_.c_str());
}

std::vector<std::uint8_t> ReadInputFile(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw BadInput(path.string() + " is a folder, not a file");
  std::vector<std::uint8_t> bytes;
  if (const engine::FileStatus status = engine::ReadWholeFile(path.string(), bytes); status.failed())
    throw BadInput("cannot read " + path.string() + ": " + status.reason());
  return bytes;
}

void WriteOutputFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so an error such as a full disk may show in the stream state only
  // after this.
  out.close();
  if (!out || ec) throw std::runtime_error("cannot write " + path.string() + (ec ? ": " + ec.message() : ""));
}

std::array<std::uint8_t, 16> Md5(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, 16> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 || length != 16)
    throw std::runtime_error("MD5 failed");
  return digest;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const auto b : bytes) {
    // High half first: 0x3F becomes "3" and then "f".
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

}  // namespace orvpack
