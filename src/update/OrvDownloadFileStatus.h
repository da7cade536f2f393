#pragma once
#include <cstdint>

// A client's mark on a manifest entry; stored in OrvDownloadFileInfo::Status as a plain integer.
enum class OrvDownloadFileStatus : std::int32_t {
  NONE = 0,        // not (yet) downloaded by this client
  DOWNLOADED = 1,  // downloaded and validated (working copy) or installed (current manifest)
};
