/*
 * Gives the text form of a run's status for log lines; the views point at string literals, so they
 * stay valid for the whole program.
 */
#include "update/OrvAssetDownloadStatus.h"

std::string_view OrvAssetDownloadStatusName(OrvAssetDownloadStatus status) {
  switch (status) {
    case OrvAssetDownloadStatus::None: return "None";
    case OrvAssetDownloadStatus::DownloadFinished: return "DownloadFinished";
    case OrvAssetDownloadStatus::LoadManifestBegin: return "LoadManifestBegin";
    case OrvAssetDownloadStatus::LoadManifestFailed: return "LoadManifestFailed";
    case OrvAssetDownloadStatus::PrepareBeforeDownloadBegin: return "PrepareBeforeDownloadBegin";
    case OrvAssetDownloadStatus::PrepareBeforeDownloadFailed: return "PrepareBeforeDownloadFailed";
    case OrvAssetDownloadStatus::DownloadAssetsBegin: return "DownloadAssetsBegin";
    case OrvAssetDownloadStatus::DownloadAssetsFailed: return "DownloadAssetsFailed";
  }
  // Reached only by a number without an enumerator, such as 7 cast to the type.
  return "Unknown";
}
