#pragma once
// Keeps the update runs' downloaders alive on a scene object that survives
// scene changes, and cancels every one of them when that object is destroyed
// or the app quits. Downloaders stay registered until then.

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include "base/IOrvLogger.h"
#include "engine/behaviour.h"

class OrvAssetDownloader;

class OrvAssetDownloaderManager : public engine::Behaviour, public IOrvLogger {
  ENGINE_OBJECT_TYPE(OrvAssetDownloaderManager, engine::Behaviour, "OrvAssetDownloaderManager")

 public:
  static constexpr std::string_view SceneObjectName = "OrvAssetDownloaderManager";

  // The manager on the root object of that name, made (and kept across scene
  // changes) when there is none.
  static std::shared_ptr<OrvAssetDownloaderManager> Instance();

  // Stores the downloader under its InstanceId, replacing an earlier entry.
  void AddDownloader(std::shared_ptr<OrvAssetDownloader> downloader);
  // None for an unknown id.
  std::shared_ptr<OrvAssetDownloader> GetDownloader(std::int64_t id) const;
  std::size_t DownloaderCount() const { return m_Downloaders.size(); }

  void OnDestroy() override;
  void OnApplicationQuit() override;

 private:
  void ClearAllDownloaders();

  std::map<std::int64_t, std::shared_ptr<OrvAssetDownloader>> m_Downloaders;
};
