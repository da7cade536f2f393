#pragma once
// One downloadable file or package of the file manifest. Hash is the MD5 of
// the file's bytes (of the whole archive for a package) as 32 hex digits in
// either case; SHA256, when present, is the SHA-256 of the same bytes.

#include <cstdint>
#include <optional>
#include <string>

#include "update/OrvDownloadFileStatus.h"
#include "update/OrvDownloadFileType.h"
#include "update/OrvInPackageFileInfo.h"

class OrvDownloadFileInfo {
 public:
  std::optional<std::string> File;
  std::optional<std::string> Hash;
  std::int64_t Size = 0;
  std::int32_t Type = static_cast<std::int32_t>(OrvDownloadFileType::ORIGINAL);
  std::int32_t Status = static_cast<std::int32_t>(OrvDownloadFileStatus::NONE);
  std::optional<std::string> SHA256;

  // An ORIGINAL entry with the in-package entry's File, Hash, Size (and SHA256):
  // how the flow lists the files of installed packages one by one.
  static OrvDownloadFileInfo CreateWithInPackageFileInfo(
      const OrvInPackageFileInfo& inPackageFileInfo,
      std::int32_t status = static_cast<std::int32_t>(OrvDownloadFileStatus::DOWNLOADED));
};
