#pragma once
#include <cstdint>

// What a manifest entry is; stored in OrvDownloadFileInfo::Type as a plain integer.
enum class OrvDownloadFileType : std::int32_t {
  ORIGINAL = 0,  // a single file, stored as it is
  PACKAGE = 1,   // a zip archive, listed in Packages under the same key and extracted on download
};
