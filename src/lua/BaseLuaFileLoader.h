#pragma once
// Turns a script module name into the bytes of its file: an ordered list of
// search folders, a decoder hook that may rewrite the bytes, and a callback
// told about every file found.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lua/LuaFileSourceType.h"
#include "scriptcrypto/FileDataDecoder.h"

class LuaModule;

using OnLuaFileLoadedCallback =
    std::function<void(const std::string& luaFileName, const std::string& filePath, LuaFileSourceType type)>;

class BaseLuaFileLoader {
 public:
  explicit BaseLuaFileLoader(LuaModule& luaModule) : m_LuaModule(luaModule) {}
  virtual ~BaseLuaFileLoader() = default;
  BaseLuaFileLoader(const BaseLuaFileLoader&) = delete;
  BaseLuaFileLoader& operator=(const BaseLuaFileLoader&) = delete;

  // An empty hook clears the stored one.
  virtual void SetFileDataDecoder(FileDataDecoder decoder) { m_DataDecoder = std::move(decoder); }
  virtual void SetOnLuaFileLoadedCallback(OnLuaFileLoadedCallback callback) {
    m_OnLuaFileLoadedCallback = std::move(callback);
  }
  // Stores the folder with "/" separators; false when it is already listed.
  virtual bool AddSearchPath(std::string_view path, bool front = false);
  virtual bool RemoveSearchPath(std::string_view path);
  virtual std::optional<std::vector<std::uint8_t>> ReadLuaFile(const std::string& luaFileName) = 0;
  // The resource names ReadLuaFile tries for luaFileName, in order.
  virtual std::vector<std::string> ResourceNamesFor(const std::string& /*luaFileName*/) const { return {}; }

  const std::vector<std::string>& SearchPaths() const { return m_SearchPaths; }

 protected:
  virtual void OnLuaFileLoaded(const std::string& luaFileName, const std::string& filePath,
                               LuaFileSourceType type = LuaFileSourceType::AssetBundle);

  FileDataDecoder m_DataDecoder;
  OnLuaFileLoadedCallback m_OnLuaFileLoadedCallback;
  std::vector<std::string> m_SearchPaths;
  LuaModule& m_LuaModule;
};
