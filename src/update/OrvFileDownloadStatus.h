#pragma once
// The result of one download of OrvFileDownloader.

#include <cstdint>
#include <string_view>

enum class OrvFileDownloadStatus : std::int32_t {
  NotStarted = -1,  // produced by no operation: a download without a result yet
  Success = 0,
  WebRequestFailed = 1,
  WebRequestCanceled = 2,
  EnsureDirectoryFailed = 3,
  WriteFileFailed = 4,
  ValidateMD5Failed = 5,
};

// The value's name ("NotStarted", "Success", ...), as log lines write it.
std::string_view OrvFileDownloadStatusName(OrvFileDownloadStatus status);
