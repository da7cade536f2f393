// A zip package of a hot update, extracted into its folder. Whatever the
// archive holds, nothing may be written outside that folder and nothing in it
// may be a link.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_check.h"
#include "update/ZipPackageExtractor.h"

namespace {

namespace fs = std::filesystem;

// One folder per fuzzing process, in memory where the system has it, removed
// when the process ends.
struct Scratch {
  Scratch() {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    root = base / ("orv-fuzz-zip-" + std::to_string(::getpid()));
    fs::create_directories(root / "box" / "out");
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
};

const fs::path& Root() {
  static const Scratch scratch;
  return scratch.root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path zip = Root() / "package.zip", box = Root() / "box", out = box / "out";
  std::FILE* file = std::fopen(zip.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  ExtractZipPackage(zip.string(), out.string());
  // The box around the folder must hold the folder alone.
  for (const auto& entry : fs::directory_iterator(box)) ORV_FUZZ_CHECK(entry.path() == out);
  for (const auto& entry : fs::recursive_directory_iterator(out)) ORV_FUZZ_CHECK(!entry.is_symlink());
  std::error_code ec;
  fs::remove_all(out, ec);
  fs::create_directories(out, ec);
  return 0;
}
