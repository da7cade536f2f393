#pragma once
#include <cstdint>
#include <string_view>

// The status of an update run, as scripts see it through the status callback.
enum class OrvAssetDownloadStatus : std::int32_t {
  None = -1,                        // before any run
  DownloadFinished = 0,             // every counted file is downloaded and validated
  LoadManifestBegin = 1,            // a run starts
  LoadManifestFailed = 2,           // the server's manifest could not be fetched, verified or read
  PrepareBeforeDownloadBegin = 3,   // earlier downloads are being checked
  PrepareBeforeDownloadFailed = 4,  // the check could not read or write the working folder
  DownloadAssetsBegin = 5,          // downloading starts
  DownloadAssetsFailed = 6,         // the run ended with files still to download
};

std::string_view OrvAssetDownloadStatusName(OrvAssetDownloadStatus status);
