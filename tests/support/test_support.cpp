/*
 * Gives tests temp folders, log capture, engine resets, paths into the source and build trees, and
 * whole-file reading and writing. TempDir and LogCapture tie their cleanup to the object's
 * lifetime, so a test that leaves early still cleans up. Creating a folder or opening a file
 * throws on failure, whereas the removal of a temp folder ignores errors.
 */
#include "test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include "engine/engine_reset.h"
#include "engine/whole_file.h"

namespace orv::test {

TempDir::TempDir(std::string_view prefix) {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     (std::string(prefix) + "-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::error_code ec;
    // Gives false when the name already exists, so a folder left by another run is never adopted;
    // the next attempt draws a new random number.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temp folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Folders made read-only by a test must not survive it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  // Each folder gets its owner permissions back in the loop body, before increment tries to
  // descend into it; remove_all could not empty it otherwise.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ec);
  }
  std::filesystem::remove_all(path_, ec);
}

LogCapture::LogCapture() : sink_(std::make_shared<engine::MemorySink>()) { engine::Log::AddSink(sink_); }

LogCapture::~LogCapture() { engine::Log::RemoveSink(sink_); }

void FreshEngineTest::SetUp() { engine::ResetEngine(); }

void FreshEngineTest::TearDown() { engine::ResetEngine(); }

namespace {
// The folder the build was configured with, unless the environment names another.
std::filesystem::path Root(const char* variable, const char* configured, std::string_view rel) {
  // A variable set to an empty string counts as unset. An absolute `rel` would replace the root,
  // as path's operator/ does.
  const char* root = std::getenv(variable);
  return std::filesystem::path(root && *root ? root : configured) / rel;
}
}  // namespace

std::filesystem::path SourcePath(std::string_view rel) { return Root("ORV_SOURCE_DIR", ORV_SOURCE_DIR_DEFAULT, rel); }
std::filesystem::path BinaryPath(std::string_view rel) { return Root("ORV_BINARY_DIR", ORV_BINARY_DIR_DEFAULT, rel); }

std::string ReadFile(const std::filesystem::path& path) {
  std::string bytes;
  if (const engine::FileStatus status = engine::ReadWholeFile(path.string(), bytes); status.failed())
    throw std::runtime_error(status.text());
  return bytes;
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  // A bare file name has no parent, and create_directories would fail on an empty path.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace orv::test
