#pragma once
#include <string_view>

// Script folders, tried in this order, and the extension of every script file.
struct LuaConst {
  // The binding layer's own support scripts.
  static constexpr std::string_view pavexDir = "Pavex";
  // The framework's scripts.
  static constexpr std::string_view orvluaDir = "Lua/LuaPart";
  // The game's scripts.
  static constexpr std::string_view luaDir = "Lua/BilliardsGameLogic";
  static constexpr std::string_view LUA_EXT = ".lua";
};
