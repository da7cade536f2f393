/*
 * Extends the base start-up with crash counting, folder repair and removal of its own object. The
 * boot is counted before the modules are initialised; afterwards the repair checks run, the
 * manifest is reloaded if they changed the update folder, and only then does the entry script
 * load. The boot counts as reached after a run of frames or on an orderly quit. Teardown releases
 * the base's modules first, then the scroll pools, then the game object.
 */
#include "shell/StartGame.h"

#include "assets/OrvAssetBundleManifest.h"
#include "assets/OrvAssetConsts.h"
#include "assets/OrvAssetModule.h"
#include "engine/destroy.h"
#include "engine/game_object.h"
#include "engine/player.h"
#include "engine/scene_manager.h"
#include "lua/scroll/RecyclingPoolManager.h"
#include "shell/OrvCrashLoopGuard.h"
#include "shell/QuendaObjectExtensions.h"

void StartGame::Awake() {
  OrvGame::Awake();
  if (auto* object = gameObjectPtr()) engine::SceneManager::DontDestroyOnLoad(*object);
}

engine::Sequence StartGame::OnBeforeInit() {
  OrvCrashLoopGuard::BootStarted();
  co_return;
}

engine::Sequence StartGame::OnAfterCoroutineInit() {
  co_await engine::NextFrame{};
  // The three checks run in this order and their reports are merged with |=, so a change found by
  // any one of them triggers the reload below.
  OrvRepairReport report = CheckUnfinishedIOOperations();
  report |= CheckOuterObsoleteVersion();
  report |= CheckInnerOuterVersion();
  if (report.changedUpdateFolder) ReloadBundleManifest();
  // If loading throws, the two steps after it are skipped: m_EntryStarted stays false, 0 is not
  // written, and the boot remains counted as unfinished.
  LoadLuaEntry();
  m_EntryStarted = true;
  for (int frame = 0; frame < OrvCrashLoopGuard::FramesToReachBoot; ++frame) co_await engine::NextFrame{};
  OrvCrashLoopGuard::BootReached();
}

void StartGame::OnApplicationQuit() {
  // A game that quits in order soon after its entry started did get there.
  if (m_EntryStarted && engine::Player::UnhandledExceptionCount() == 0) OrvCrashLoopGuard::BootReached();
  // The base calls the virtual Dispose, so the pools are released and the object is destroyed
  // before the quitting flag is set on the next line.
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
  // Dispose also runs from OnDestroy, when the object may already be gone, so it is tested before
  // it is destroyed.
  if (!QuendaObjectExtensions::IsDestroyed(object)) engine::Destroy(object);
}

OrvRepairReport StartGame::CheckUnfinishedIOOperations() { return OrvStartupRepair::CheckUnfinishedIOOperations(); }

OrvRepairReport StartGame::CheckOuterObsoleteVersion() { return OrvStartupRepair::CheckOuterObsoleteVersion(); }

OrvRepairReport StartGame::CheckInnerOuterVersion() {
  return OrvStartupRepair::CheckInnerOuterVersion(ManifestHooks());
}

OrvBundleManifestHooks StartGame::ManifestHooks() {
  auto module = AssetModule();
  // The lambda holds the module by shared_ptr, so it stays alive for as long as the hooks do.
  auto load = [module](bool outer) -> OrvBundleManifestVersion {
    if (!module) return {};
    std::shared_ptr<OrvAssetBundleManifest> manifest;
    const bool found =
        outer ? module->TryLoadOrvAssetBundleManifestAtOuterPath(OrvAssetConsts::OrvAssetBundleMainManifest, manifest)
              : module->TryLoadOrvAssetBundleManifestAtInnerPath(OrvAssetConsts::OrvAssetBundleMainManifest, manifest);
    // A manifest that is not found is reported as a default value, while a found one carries true
    // and its version.
    if (!found || !manifest) return {};
    return {true, manifest->ABVersion()};
  };
  OrvBundleManifestHooks hooks;
  hooks.loadOuter = [load] { return load(true); };
  hooks.loadInner = [load] { return load(false); };
  // This hook captures a bare this, so the hooks must not outlive the game.
  hooks.reloadManifest = [this] { ReloadBundleManifest(); };
  return hooks;
}

void StartGame::ReloadBundleManifest() {
  auto module = AssetModule();
  if (!module) return;
  // The start-up form: a manifest that does not parse is logged and the
  // package's copy used, so the entry script still starts.
  module->ReloadOrvAssetBundleManifestAtStart();
}
