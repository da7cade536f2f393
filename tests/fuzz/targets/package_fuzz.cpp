// The installed package: a zip file with the shipped files under "assets/"
// and the app's identity in "orv-package.properties". The bytes are read as
// the identity text itself and, written to a file, as a whole package.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/package_archive.h"
#include "engine/package_identity.h"

namespace {

// One file per fuzzing process, rewritten for each input and removed when
// the process ends.
struct Scratch {
  ~Scratch() { std::remove(path.c_str()); }
  std::string path = "/tmp/orv-fuzz-package-" + std::to_string(::getpid()) + ".apk";
};

const std::string& PackagePath() {
  static const Scratch scratch;
  return scratch.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  engine::PackageIdentity::FromProperties(std::string_view(reinterpret_cast<const char*>(data), size), &error);

  std::FILE* file = std::fopen(PackagePath().c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  engine::ReadPackageIdentity(PackagePath(), &error);
  engine::PackageArchive::ReadEntry(PackagePath(), "assets/OrvBundles/OrvAssetBundleMainManifest.json", &error);
  // The archive is kept open between reads; the next input is a new file.
  engine::PackageArchive::CloseAll();
  return 0;
}
