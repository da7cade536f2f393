/*
 * Keeps values and error texts in numbered entries of the environment, so that a Lua error raised
 * while pushing them skips no destructor. The ParkError functions store a text and return a
 * negative code; PushParkedText and RaiseParkedError turn that code back into an entry, copy its
 * text to the Lua stack and release it. Entries are used like a stack, so releasing one also frees
 * those above it.
 */
#include "binding/call_safety.h"

#include "binding/lua_env.h"

namespace binding::detail {

void Parked::Clear() {
  text.clear();
  // Entries are reused, so small buffers are kept to save allocations, while one large string does
  // not hold its memory for good.
  if (text.capacity() > 4096) std::string().swap(text);
  bytes.clear();
  if (bytes.capacity() > 4096) std::vector<std::uint8_t>().swap(bytes);
  object.reset();
  object_ptr = nullptr;
  other.reset();
  has_position = false;
}

std::size_t ParkingLot::Acquire() {
  // Grows only when all entries are in use; otherwise a cleared one is handed out again.
  if (used_ == entries_.size()) entries_.emplace_back();
  return used_++;
}

void ParkingLot::Release(std::size_t index) noexcept {
  // Clearing may run destructors of parked values; take the entries off first
  // so a destructor that calls into Lua gets entries of its own.
  std::size_t end = used_;
  // Makes releasing an entry that is already free a no-op.
  if (index >= end) return;
  used_ = index;
  for (std::size_t i = index; i < end; ++i) entries_[i].Clear();
}

void ParkingLot::ReleaseAll() noexcept {
  Release(0);
  entries_.clear();
}

int ParkError(lua_State* L, const char* text) noexcept {
  try {
    ParkingLot& lot = LuaEnv::From(L).Parking();
    std::size_t entry = lot.Acquire();
    lot.At(entry).text = text;
    return ErrorCode(entry);
  } catch (...) {
    return kOutOfMemoryCode;
  }
}

int ParkError(lua_State* L, const std::string& text) noexcept { return ParkError(L, text.c_str()); }

int ParkPositionedError(lua_State* L, const std::string& text) noexcept {
  int code = ParkError(L, text);
  // The out-of-memory code names no entry, so there is nothing to flag.
  if (code != kOutOfMemoryCode) LuaEnv::From(L).Parking().At(ErrorEntry(code)).has_position = true;
  return code;
}

void PushParkedText(lua_State* L, int code) {
  if (code == kOutOfMemoryCode) {
    lua_pushliteral(L, "not enough memory");
    return;
  }
  ParkingLot& lot = LuaEnv::From(L).Parking();
  std::size_t entry = ErrorEntry(code);
  const Parked& parked = lot.At(entry);
  // Lua makes its own copy of the text, so the entry can be released right after. If the push
  // raises, the entry stays until a release at or below its index.
  lua_pushlstring(L, parked.text.data(), parked.text.size());
  lot.Release(entry);
}

int RaiseParkedError(lua_State* L, int code) {
  // Only trivially destructible locals from here on: lua_error longjmps.
  if (code == kOutOfMemoryCode) {
    lua_pushliteral(L, "not enough memory");
  } else {
    ParkingLot& lot = LuaEnv::From(L).Parking();
    std::size_t entry = ErrorEntry(code);
    // The position goes on the stack before the text, because lua_concat joins the two in stack
    // order.
    if (!lot.At(entry).has_position) luaL_where(L, 1);
    const Parked& parked = lot.At(entry);  // taken again: luaL_where may have run a finalizer
    lua_pushlstring(L, parked.text.data(), parked.text.size());
    if (parked.has_position) {
      lot.Release(entry);
    } else {
      // Released before lua_concat, which may itself raise and would then leave the entry taken.
      lot.Release(entry);
      lua_concat(L, 2);
    }
  }
  lua_error(L);
  __builtin_unreachable();
}

}  // namespace binding::detail
