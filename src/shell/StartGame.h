#pragma once
// The game's concrete start-up behaviour: keeps its object across scene
// changes, repairs what earlier runs left unfinished in the data folders, then
// starts the entry scene script.

#include "shell/OrvGame.h"

class StartGame : public OrvGame {
  ENGINE_OBJECT_TYPE(StartGame, OrvGame, "StartGame")

 public:
  void Dispose() override;

 protected:
  void Awake() override;
  void Update() override { OrvGame::Update(); }
  void LateUpdate() override { OrvGame::LateUpdate(); }
  engine::Sequence OnAfterCoroutineInit() override;
  void OnApplicationQuit() override;

 private:
  void RemoveOwnGameObject();
  // Each returns whether it changed the update folder.
  bool CheckUnfinishedIOOperations();
  bool CheckOuterObsoleteVersion();
  bool CheckInnerOuterVersion();
};
