// orv-pack encrypt SRC OUT: copies a folder tree, encrypting every ".lua" file
// into the form the player's script loader decrypts. The tree is built in a
// temporary folder beside OUT and renamed into place at the end, so a failed
// run leaves no OUT behind.
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "pack_output.h"
#include "scriptcrypto/LuaFileEncryptor.h"

namespace orvpack {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCopyChunk = 1 << 20;

struct EncryptOptions {
  std::string source;
  std::string output;
  bool force = false;
};

// Problems with what the user gave us (exit 2) and with writing the result (exit 1).
using orv::cli::BadInput;
using WriteFailure = std::runtime_error;

std::string Reason(int error) { return std::error_code(error, std::generic_category()).message(); }

struct TreeEntry {
  fs::path relative;
  bool isFolder;
};

// Every folder and file below source, sorted so runs are reproducible.
std::vector<TreeEntry> ListTree(const fs::path& source) {
  std::vector<TreeEntry> entries;
  std::error_code ec;
  fs::recursive_directory_iterator it(source, ec), end;
  if (ec) throw BadInput("cannot read folder " + source.string() + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    const auto linkStatus = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_directory(linkStatus)) {
      entries.push_back({path.lexically_relative(source), true});
      continue;
    }
    const auto status = it->status(ec);
    if (ec || !fs::is_regular_file(status)) {
      throw BadInput(path.string() + " is not a regular file or folder" +
                     (fs::is_symlink(linkStatus) ? " (a link to a folder or a broken link)" : ""));
    }
    entries.push_back({path.lexically_relative(source), false});
  }
  if (ec) throw BadInput("cannot read folder " + source.string() + ": " + ec.message());
  std::sort(entries.begin(), entries.end(),
            [](const TreeEntry& a, const TreeEntry& b) { return a.relative < b.relative; });
  return entries;
}

void WriteWhole(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw WriteFailure("cannot write " + path.string() + ": " + Reason(errno));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw WriteFailure("cannot write " + path.string());
}

void CopyFile(const fs::path& from, const fs::path& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) throw BadInput("cannot read " + from.string() + ": " + Reason(errno));
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  if (!out) throw WriteFailure("cannot write " + to.string() + ": " + Reason(errno));
  std::vector<char> chunk(kCopyChunk);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    out.write(chunk.data(), in.gcount());
    if (!out) throw WriteFailure("cannot write " + to.string());
  }
  if (in.bad()) throw BadInput("cannot read " + from.string());
  out.close();
  if (!out) throw WriteFailure("cannot write " + to.string());
}

void CopyPermissions(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const auto perms = fs::status(from, ec).permissions();
  if (!ec) fs::permissions(to, perms, ec);
  if (ec) throw WriteFailure("cannot set the permissions of " + to.string() + ": " + ec.message());
}

bool IsScript(const fs::path& path) { return path.extension() == ".lua"; }

bool IsWithin(const fs::path& inner, const fs::path& outer) {
  const auto rel = inner.lexically_relative(outer);
  return !rel.empty() && *rel.begin() != "..";
}

// Removes a temporary folder unless released.
class TempFolder {
 public:
  explicit TempFolder(const fs::path& besides) {
    std::string pattern = (besides.parent_path() / ("." + besides.filename().string() + ".orv-pack-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
      throw WriteFailure("cannot create a temporary folder beside " + besides.string() + ": " + Reason(errno));
    path_ = pattern;
  }
  ~TempFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  fs::path path_;
};

// A line on stderr about once a second, only once a run has lasted a second.
class Progress {
 public:
  explicit Progress(std::size_t total) : total_(total), last_(Clock::now()) {}
  void Step(std::size_t done) {
    const auto now = Clock::now();
    if (now - last_ < std::chrono::seconds(1)) return;
    last_ = now;
    std::fprintf(stderr, "orv-pack encrypt: %zu/%zu files\n", done, total_);
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::size_t total_;
  Clock::time_point last_;
};

struct Counts {
  std::size_t encrypted = 0;
  std::size_t alreadyEncrypted = 0;
  std::size_t copied = 0;
};

fs::path Normalise(const std::string& text) {
  fs::path path = fs::absolute(fs::path(text)).lexically_normal();
  if (!path.has_filename() && path.has_parent_path()) path = path.parent_path();
  return path;
}

Counts Encrypt(const EncryptOptions& options) {
  const fs::path source = Normalise(options.source);
  const fs::path output = Normalise(options.output);
  std::error_code ec;
  if (!fs::is_directory(source, ec)) throw BadInput("SRC " + options.source + " is not a folder");
  if (!fs::is_directory(output.parent_path(), ec))
    throw BadInput("the folder that should hold OUT " + options.output + " does not exist");
  const fs::path realSource = fs::weakly_canonical(source, ec);
  const fs::path realOutput = fs::weakly_canonical(output, ec);
  if (ec) throw BadInput("cannot resolve OUT " + options.output + ": " + ec.message());
  if (realOutput == realSource || IsWithin(realOutput, realSource) || IsWithin(realSource, realOutput))
    throw BadInput("SRC and OUT must not be the same folder or lie inside each other");
  const bool outputExists = fs::exists(fs::symlink_status(output, ec));
  if (outputExists && !options.force)
    throw BadInput("OUT " + options.output + " already exists (pass --force to replace it)");

  const auto entries = ListTree(source);
  TempFolder building(output);
  Progress progress(static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(), [](const TreeEntry& e) { return !e.isFolder; })));
  std::size_t filesDone = 0;
  Counts counts;
  for (const auto& entry : entries) {
    const fs::path from = source / entry.relative;
    const fs::path to = building.path() / entry.relative;
    if (entry.isFolder) {
      if (!fs::create_directory(to, ec) && ec) throw WriteFailure("cannot create " + to.string() + ": " + ec.message());
    } else if (IsScript(entry.relative)) {
      const auto plain = ReadInputFile(from);
      // A script encrypted before is kept as it is, so a second run over a
      // packed tree does not wrap it twice.
      if (orv::LuaFileEncryptor::IsEncrypted(plain)) {
        WriteWhole(to, plain);
        ++counts.alreadyEncrypted;
      } else {
        WriteWhole(to, orv::LuaFileEncryptor::Encrypt(plain));
        ++counts.encrypted;
      }
    } else {
      CopyFile(from, to);
      ++counts.copied;
    }
    if (!entry.isFolder) {
      CopyPermissions(from, to);
      progress.Step(++filesDone);
    }
  }
  // Folders last, deepest first, so a read-only folder is filled before it is closed.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (it->isFolder) CopyPermissions(source / it->relative, building.path() / it->relative);
  CopyPermissions(source, building.path());

  if (outputExists) {
    // Move the old OUT aside first, so it is only deleted once the new one is in place.
    TempFolder old(output);
    fs::rename(output, old.path() / "previous", ec);
    if (ec) throw WriteFailure("cannot move the old OUT " + options.output + " aside: " + ec.message());
    fs::rename(building.path(), output, ec);
    if (ec) {
      std::error_code ignored;
      fs::rename(old.path() / "previous", output, ignored);
      throw WriteFailure("cannot move the result into " + options.output + ": " + ec.message());
    }
  } else {
    fs::rename(building.path(), output, ec);
    if (ec) throw WriteFailure("cannot move the result into " + options.output + ": " + ec.message());
  }
  building.Release();
  return counts;
}

int RunEncrypt(const EncryptOptions& options) {
  const Counts counts = Encrypt(options);
  std::printf("orv-pack encrypt: wrote %s (%zu scripts encrypted, %zu already encrypted, %zu other files copied)\n",
              options.output.c_str(), counts.encrypted, counts.alreadyEncrypted, counts.copied);
  return 0;
}

}  // namespace

void AddEncryptCommand(orv::cli::Program& program) {
  auto options = std::make_shared<EncryptOptions>();
  CLI::App* command = program.AddCommand(
      "encrypt",
      "Copies the folder SRC to OUT, encrypting every .lua file with the player's built-in script key; "
      "other files are copied as they are and the tree is kept",
      [options] { return RunEncrypt(*options); });
  command->add_option("SRC", options->source, "folder of scripts to encrypt")->required();
  command->add_option("OUT", options->output, "folder to create (its parent must exist)")->required();
  command->add_flag("-f,--force", options->force, "replace OUT if it already exists");
}

}  // namespace orvpack
