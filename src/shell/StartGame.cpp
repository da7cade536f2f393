#include "shell/StartGame.h"

#include "engine/destroy.h"
#include "engine/game_object.h"
#include "engine/scene_manager.h"
#include "lua/scroll/RecyclingPoolManager.h"
#include "shell/QuendaObjectExtensions.h"

void StartGame::Awake() {
  OrvGame::Awake();
  if (auto* object = gameObjectPtr()) engine::SceneManager::DontDestroyOnLoad(*object);
}

engine::Sequence StartGame::OnAfterCoroutineInit() {
  co_await engine::NextFrame{};
  CheckUnfinishedIOOperations();
  CheckOuterObsoleteVersion();
  CheckInnerOuterVersion();
  LoadLuaEntry();
}

void StartGame::OnApplicationQuit() {
  OrvGame::OnApplicationQuit();
  if (auto pools = RecyclingPoolManager::GetInstance()) pools->SetApplicationQuitting();
}

void StartGame::Dispose() {
  OrvGame::Dispose();
  if (auto pools = RecyclingPoolManager::GetInstance()) pools->ReleaseAllPools();
  RemoveOwnGameObject();
}

void StartGame::RemoveOwnGameObject() {
  auto object = gameObject();
  if (!QuendaObjectExtensions::IsDestroyed(object)) engine::Destroy(object);
}

bool StartGame::CheckUnfinishedIOOperations() { return false; }
bool StartGame::CheckOuterObsoleteVersion() { return false; }
bool StartGame::CheckInnerOuterVersion() { return false; }
