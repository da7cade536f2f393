#pragma once
// Lua's own file handles (io.open, io.tmpfile) as arguments of bound
// functions, where the C++ side reads a stream: OrvHashHelper.CalcMD5(f);
// and files C++ opened, handed to scripts as such handles (System.IO.File.Open).

#include <cstdio>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

#include "binding/lua_ref.h"

namespace exposure {

// An open file of the io library, as the script passed it.
struct LuaFileArgument {
  std::FILE* file = nullptr;
};

// A file C++ opened, which reaches the script as an io library file that the
// script closes (or the collector does). Owned by the handle once pushed.
struct NewLuaFile {
  std::FILE* file = nullptr;
};

// The io library's own way to close a file it was given.
int CloseNewLuaFile(lua_State* L);

// A read-only stream over a C file from its current position. The file is
// neither rewound nor closed; it is left where reading stopped (its end, once
// the stream is drained). A read error throws std::system_error naming errno.
class CFileInStream : public std::istream {
 public:
  explicit CFileInStream(std::FILE* file);

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(std::FILE* file);

   protected:
    int_type underflow() override;

   private:
    std::FILE* file_;
    std::vector<char> chunk_;
  };
  Buffer buffer_;
};

}  // namespace exposure

namespace binding::detail {

template <>
struct Value<exposure::LuaFileArgument> {
  static constexpr bool kDefined = true;
  // luaL_testudata only reads: the io library's metatable name is already interned.
  static bool Is(lua_State* L, int i) { return luaL_testudata(L, i, LUA_FILEHANDLE) != nullptr; }
  static exposure::LuaFileArgument Read(lua_State* L, int i) {
    auto* stream = static_cast<luaL_Stream*>(luaL_testudata(L, i, LUA_FILEHANDLE));
    if (!stream) ThrowExpected(L, i, "file");
    if (!stream->closef) throw ValueError{"attempt to use a closed file"};
    return {stream->f};
  }
  static std::string Name(const ClassRegistry&) { return "file"; }
};

template <>
struct Value<exposure::NewLuaFile> {
  static constexpr bool kDefined = true;
  static bool Is(lua_State*, int) { return false; }
  static void Push(lua_State* L, const exposure::NewLuaFile& v) {
    // Made closed first, so a collection before the file is set closes nothing.
    auto* stream = static_cast<luaL_Stream*>(lua_newuserdata(L, sizeof(luaL_Stream)));
    stream->f = nullptr;
    stream->closef = nullptr;
    luaL_setmetatable(L, LUA_FILEHANDLE);
    stream->f = v.file;
    stream->closef = &exposure::CloseNewLuaFile;
  }
  static std::string Name(const ClassRegistry&) { return "file"; }
};

}  // namespace binding::detail
