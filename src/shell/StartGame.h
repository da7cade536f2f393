#pragma once
// The game's concrete start-up behaviour: keeps its object across scene
// changes, repairs what earlier runs left unfinished in the data folders, then
// starts the entry scene script.

#include "journal/OrvStartupRepair.h"
#include "shell/OrvGame.h"

class StartGame : public OrvGame {
  ENGINE_OBJECT_TYPE(StartGame, OrvGame, "StartGame")

 public:
  void Dispose() override;

 protected:
  void Awake() override;
  void Update() override { OrvGame::Update(); }
  void LateUpdate() override { OrvGame::LateUpdate(); }
  // Counts the boot for the crash-loop guard, before the modules read the
  // update folder (OrvCrashLoopGuard).
  engine::Sequence OnBeforeInit() override;
  engine::Sequence OnAfterCoroutineInit() override;
  void OnApplicationQuit() override;

 private:
  void RemoveOwnGameObject();
  // Each reports the folders it changed.
  OrvRepairReport CheckUnfinishedIOOperations();
  OrvRepairReport CheckOuterObsoleteVersion();
  OrvRepairReport CheckInnerOuterVersion();
  // The asset module loaded the bundle manifest before the checks ran; after
  // they changed the update folder it must be read again.
  void ReloadBundleManifest();
  OrvBundleManifestHooks ManifestHooks();

  bool m_EntryStarted = false;  // the entry script loaded without an error
};
