#pragma once
// One file inside a package: its path inside the archive, which is also its
// path below the update folder once extracted, and the MD5 and size of the
// extracted file. SHA256, when the producer wrote it, is checked as well.

#include <cstdint>
#include <optional>
#include <string>

class OrvInPackageFileInfo {
 public:
  std::optional<std::string> File;
  std::optional<std::string> Hash;
  std::int64_t Size = 0;
  std::optional<std::string> SHA256;
};
