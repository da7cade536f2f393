/*
 * Keeps a process-wide registry of downloaders on one scene object, found by name or built on
 * demand. Instance looks the object up each time instead of caching a pointer, so no stale manager
 * outlives its object. Destruction and quitting both go through ClearAllDownloaders, which may run
 * twice: the second pass finds an empty map and cancels nothing.
 */
#include "update/OrvAssetDownloaderManager.h"

#include "assets/OrvLogText.h"
#include "engine/game_object.h"
#include "engine/scene_manager.h"
#include "engine/transform.h"
#include "update/OrvAssetDownloader.h"

std::shared_ptr<OrvAssetDownloaderManager> OrvAssetDownloaderManager::Instance() {
  // The engine's "/Name" lookup: a root object of that name.
  if (auto found = engine::GameObject::Find(SceneObjectName); found && !found->transform()->parent()) {
    if (auto manager = found->GetComponent<OrvAssetDownloaderManager>()) return manager;
  }
  auto object = engine::GameObject::Create(std::string(SceneObjectName));
  auto manager = object->AddComponent<OrvAssetDownloaderManager>();
  engine::DontDestroyOnLoad(*object);
  return manager;
}

void OrvAssetDownloaderManager::AddDownloader(std::shared_ptr<OrvAssetDownloader> downloader) {
  if (!downloader) return;
  m_Downloaders[downloader->InstanceId()] = std::move(downloader);
}

std::shared_ptr<OrvAssetDownloader> OrvAssetDownloaderManager::GetDownloader(std::int64_t id) const {
  const auto it = m_Downloaders.find(id);
  return it == m_Downloaders.end() ? nullptr : it->second;
}

void OrvAssetDownloaderManager::OnDestroy() { ClearAllDownloaders(); }

void OrvAssetDownloaderManager::OnApplicationQuit() { ClearAllDownloaders(); }

void OrvAssetDownloaderManager::ClearAllDownloaders() {
  orv::LogInfo(*this, [] { return std::string("ClearAllDownloaders"); });
  // A cancelled run still ends its tasks in later frames; it keeps its own
  // downloader alive until then.
  auto downloaders = std::move(m_Downloaders);
  // A moved-from map has no guaranteed content, so it is emptied explicitly. Looping over the
  // local copy keeps the iteration valid even if a cancel leads back into AddDownloader.
  m_Downloaders.clear();
  for (auto& [id, downloader] : downloaders) downloader->CancelDownload();
}
