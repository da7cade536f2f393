#pragma once
// The game's start-up behaviour base: when its object wakes it becomes the
// current game, creates the asset module, takes the Lua module and runs its
// initialisation as step sequences over the next frames; afterwards it ticks
// the Lua environment every frame, and releases both modules on teardown.

#include <memory>

#include "base/OrvGameContext.h"
#include "engine/behaviour.h"
#include "engine/sequence.h"

class LuaModule;
class OrvAssetModule;

class OrvGame : public engine::Behaviour, public IOrvGameContext {
  ENGINE_OBJECT_TYPE(OrvGame, engine::Behaviour, "OrvGame")

 public:
  // The game that woke last. Kept after its teardown: a torn-down game reads
  // as destroyed (IsDestroyed), never as freed memory.
  static std::shared_ptr<OrvGame> Instance();

  std::shared_ptr<::LuaModule> LuaModule() const { return m_LuaModule; }
  std::shared_ptr<OrvAssetModule> AssetModule() const { return m_AssetModule; }

  // Releases both modules; safe to call twice (quit, then destroy).
  virtual void Dispose();

  // IOrvGameContext
  bool IsGameDestroyed() const override { return IsDestroyed(); }
  std::shared_ptr<OrvAssetModule> GetAssetModule() const override { return m_AssetModule; }
  std::shared_ptr<::LuaModule> GetLuaModule() const override { return m_LuaModule; }

 protected:
  void Awake() override;
  virtual void InitGame();
  virtual engine::Sequence CoroutineInitGame();
  virtual engine::Sequence CoroutineInitModules();
  void Update() override;
  void LateUpdate() override;
  virtual engine::Sequence OnBeforeInit();
  virtual engine::Sequence OnAfterCoroutineInit();
  void OnDestroy() override;
  void OnApplicationQuit() override;

  void LoadLuaEntry();

 private:
  void WriteDeviceReport() const;

  std::shared_ptr<::LuaModule> m_LuaModule;
  std::shared_ptr<OrvAssetModule> m_AssetModule;
};
