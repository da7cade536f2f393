#pragma once
// The one Lua environment of the process and the loader that finds its script
// files. A lazily created singleton; releasing it only drops the singleton's
// reference, and the module stays usable by whoever still holds it. When the
// module itself is gone its environment is closed at the next drain of the
// main-thread queue (the end of that frame's work), even if scripts still hold
// it in a cycle; its memory goes with the last share.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/IOrvLogger.h"
#include "base/OrvLog.h"
#include "binding/lua_env.h"
#include "binding/lua_ref.h"
#include "lua/BaseLuaFileLoader.h"

class LuaModule : public IOrvLogger, public std::enable_shared_from_this<LuaModule> {
 public:
  static constexpr OrvLog kOrvLog{};
  // Prepares every new environment (the classes exposed to scripts); set by
  // the app before the first module is created.
  using EnvironmentSetup = std::function<void(const std::shared_ptr<binding::LuaEnv>&)>;
  static void SetEnvironmentSetup(EnvironmentSetup setup);

  // The limits and file policy of a new environment, from OrvRuntimeSettings
  // and the app's folders.
  static binding::LuaEnvOptions EnvironmentOptions();

  static std::shared_ptr<LuaModule> Instance();
  static void ReleaseInstance();
  // Releases the singleton only while it is `module`, so an old game's
  // teardown cannot take a newer game's module away. True when released.
  static bool ReleaseInstanceIf(const LuaModule* module);
  static bool HasInstance();
  // Makes `module` the singleton (a subclass with its own entry, for tools).
  static void InstallInstance(std::shared_ptr<LuaModule> module);

  virtual ~LuaModule();
  LuaModule(const LuaModule&) = delete;
  LuaModule& operator=(const LuaModule&) = delete;

  const std::shared_ptr<binding::LuaEnv>& ENV() const { return m_LuaEnv; }
  bool IsInitialized() const { return m_Initilized; }
  BaseLuaFileLoader* FileLoader() const { return m_LuaFileLoader.get(); }

  void InitModule();
  void Update();
  binding::LuaResults DoString(std::string_view chunk, std::string_view chunkName = "LuaModule");
  binding::LuaResults DoString(const std::vector<std::uint8_t>& chunk, std::string_view chunkName = "LuaModule");
  // Reads fileName through the loader and runs it under "@" + fileName.
  // Throws when the file cannot be read or the script fails.
  binding::LuaResults DoFile(const std::string& fileName);
  void AddSearchPath(std::string_view fullPath);
  void RemoveSeachPath(std::string_view fullPath);
  virtual void LoadLuaEntry();

  static std::string LuaChunkName(std::string_view name) { return "@" + std::string(name); }

 protected:
  LuaModule();
  virtual void InitLuaFileLoader();
  virtual void InitPavexLoader();

 private:
  std::optional<std::vector<std::uint8_t>> LoadFileBuffer(const std::string& fileName);
  std::optional<std::vector<std::uint8_t>> CustomLuaLoader(std::string& filename);
  void OnLoadLuaFile(const std::string& luaFileName, const std::string& filePath, LuaFileSourceType type);
  void StartVantoScene();

  std::unique_ptr<BaseLuaFileLoader> m_LuaFileLoader;
  std::shared_ptr<binding::LuaEnv> m_LuaEnv;
  bool m_Initilized = false;
};
