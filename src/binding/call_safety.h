#pragma once
// How C++ and Lua errors are kept from crossing each other's frames.
//
// Lua here is compiled as C: lua_error, luaL_error and every error raised
// inside the API (a memory error, an error thrown by a script's __gc
// finalizer during any allocating call, a script error in a metamethod) is a
// longjmp to the nearest lua_pcall. A longjmp does not run C++ destructors,
// and a C++ exception cannot pass through Lua's C frames. So:
//
//  1. Every C++ function reachable from Lua is split in two. The C++ phase
//     reads the arguments with API calls that never raise (lua_type,
//     lua_to*, lua_touserdata, lua_rawlen), runs the bound code inside
//     try/catch, and ends with every local destroyed. The push phase then
//     pushes results from values parked in the environment (ParkingLot
//     below) and raises errors from parked text, holding nothing but
//     trivially destructible locals. A raise there skips no destructor and
//     leaks nothing: what it interrupts stays owned by the environment.
//  2. C++-initiated work that allocates inside Lua (pushing arguments,
//     lookups that may run __index, a GC step) runs inside a protected call
//     whose body holds no C++ objects either; its errors come back as status
//     codes and become LuaError exceptions once the pcall has returned.
//  3. Boxes of C++ objects get their metatable (and with it their __gc)
//     immediately after the box is constructed in the userdata, before any
//     call that may raise, so Lua owns the box from then on.
//
// References C++ keeps (LuaRef) take registry slots reserved in advance
// under a protected call, so taking one allocates nothing and cannot raise.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "binding/lua.h"

namespace binding::detail {

// One parked value. Each C++ phase takes its own entry, so a push that runs a
// finalizer that calls back into Lua cannot disturb the entry being pushed.
struct Parked {
  std::string text;
  std::vector<std::uint8_t> bytes;
  std::shared_ptr<void> object;
  void* object_ptr = nullptr;
  std::shared_ptr<void> other;
  bool has_position = false;  // an error text that already says where it happened

  void Clear();
};

class ParkingLot {
 public:
  // May throw std::bad_alloc; call it in the C++ phase only.
  std::size_t Acquire();
  Parked& At(std::size_t index) { return entries_[index]; }
  // Frees the entry and any left above it by a push that raised.
  void Release(std::size_t index) noexcept;
  void ReleaseAll() noexcept;

 private:
  std::deque<Parked> entries_;  // deque: growing keeps references to entries valid
  std::size_t used_ = 0;
};

// Result of the C++ phase: a count of pushed results, or an error parked in
// an entry of the environment's lot.
constexpr int ErrorCode(std::size_t entry) { return -static_cast<int>(entry) - 1; }
constexpr std::size_t ErrorEntry(int code) { return static_cast<std::size_t>(-code - 1); }
// Used when not even an error entry could be allocated.
constexpr int kOutOfMemoryCode = -0x7fffffff;

// Push phase of an error: position prefix, parked text, lua_error. Never returns.
[[noreturn]] int RaiseParkedError(lua_State* L, int code);
// Push phase of a failure reported as a value: pushes the parked text alone.
void PushParkedText(lua_State* L, int code);

// C++ phase helpers: park a message (never throws; falls back to a fixed
// text when even that fails) and return the code for RaiseParkedError.
int ParkError(lua_State* L, const char* text) noexcept;
int ParkError(lua_State* L, const std::string& text) noexcept;
// For messages of Lua errors passed on: no second position prefix.
int ParkPositionedError(lua_State* L, const std::string& text) noexcept;

}  // namespace binding::detail
