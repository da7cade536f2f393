#pragma once
// Reads script files through the asset module: "a.b" is looked for as
// "<folder>/a/b.lua" in each search folder in turn, and the first folder that
// has it wins. Files are never read straight from the file system here.

#include "base/IOrvLogger.h"
#include "base/OrvLog.h"
#include "lua/BaseLuaFileLoader.h"

class RuntimeLuaFileLoader : public BaseLuaFileLoader, public IOrvLogger {
 public:
  static constexpr OrvLog kOrvLog{};

  using BaseLuaFileLoader::BaseLuaFileLoader;
  std::optional<std::vector<std::uint8_t>> ReadLuaFile(const std::string& luaFileName) override;
  std::vector<std::string> ResourceNamesFor(const std::string& luaFileName) const override;
};
