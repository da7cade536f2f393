#include "exposure/LuaFileArgument.h"

#include <cerrno>
#include <system_error>

namespace exposure {
namespace {
constexpr std::size_t kChunkSize = 64 * 1024;
}

CFileInStream::CFileInStream(std::FILE* file) : std::istream(nullptr), buffer_(file) {
  rdbuf(&buffer_);
  // The buffer's read error then reaches the caller instead of a bare badbit.
  exceptions(std::ios_base::badbit);
}

// As the io library's own reads do, a read starts with the error flag cleared.
CFileInStream::Buffer::Buffer(std::FILE* file) : file_(file), chunk_(kChunkSize) { std::clearerr(file_); }

CFileInStream::Buffer::int_type CFileInStream::Buffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  errno = 0;
  const std::size_t got = std::fread(chunk_.data(), 1, chunk_.size(), file_);
  if (std::ferror(file_)) throw std::system_error(errno ? errno : EIO, std::generic_category(), "reading the file");
  if (got == 0) return traits_type::eof();
  setg(chunk_.data(), chunk_.data(), chunk_.data() + got);
  return traits_type::to_int_type(*gptr());
}

int CloseNewLuaFile(lua_State* L) {
  auto* stream = static_cast<luaL_Stream*>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
  const int result = std::fclose(stream->f);
  return luaL_fileresult(L, result == 0, nullptr);
}

}  // namespace exposure
