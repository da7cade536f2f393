#pragma once
// A minimal stand-in for the script file loader: bytes go through a
// FileDataDecoder, then a real Lua 5.3 state runs them.

#include <lua.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "scriptcrypto/FileDataDecoder.h"

namespace orv::test {

// Runs the decoded chunk and returns its first result as text; none when the
// decoder left no bytes.
inline std::optional<std::string> RunThroughDecoder(const FileDataDecoder& decoder, std::vector<std::uint8_t> file) {
  std::optional<std::vector<std::uint8_t>> bytes = std::move(file);
  decoder(bytes);
  if (!bytes) return std::nullopt;
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  std::string result;
  const char* chunk = reinterpret_cast<const char*>(bytes->data());
  if (luaL_loadbuffer(L, chunk, bytes->size(), "@script") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
    const std::string message = lua_tostring(L, -1);
    lua_close(L);
    throw std::runtime_error(message);
  }
  if (const char* text = lua_tostring(L, -1)) result = text;
  lua_close(L);
  return result;
}

}  // namespace orv::test
