#pragma once
// The seam through which code below the bootstrap reaches the current game's
// two modules (the asset facade, the script bridges) without depending on the
// bootstrap library that creates them.

#include <memory>

class OrvAssetModule;
class LuaModule;

class IOrvGameContext {
 public:
  virtual ~IOrvGameContext() = default;
  // True once the game's scene object has been destroyed.
  virtual bool IsGameDestroyed() const = 0;
  virtual std::shared_ptr<OrvAssetModule> GetAssetModule() const = 0;
  virtual std::shared_ptr<LuaModule> GetLuaModule() const = 0;
};

class OrvCurrentGame {
 public:
  // The game that woke last, or null. Main thread only.
  static std::shared_ptr<IOrvGameContext> Get();
  static void Set(std::shared_ptr<IOrvGameContext> game);
  // The current game's modules, or null when there is no game or it lacks one.
  static std::shared_ptr<OrvAssetModule> AssetModule();
  static std::shared_ptr<LuaModule> Lua();
};
