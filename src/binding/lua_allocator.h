#pragma once
// The heap of one Lua environment. Every block Lua allocates, grows, shrinks
// or frees goes through Reallocate, so an environment can be capped (a script
// that allocates without end gets Lua's "not enough memory" error instead of
// the machine's memory) and tests can fail any allocation they choose.

#include <cstddef>

namespace binding {

class LuaAllocator {
 public:
  // limit_bytes 0: no cap.
  explicit LuaAllocator(std::size_t limit_bytes = 0) : limit_(limit_bytes) {}
  virtual ~LuaAllocator() = default;
  LuaAllocator(const LuaAllocator&) = delete;
  LuaAllocator& operator=(const LuaAllocator&) = delete;

  // Lua's allocation contract (lua_Alloc): new_size 0 frees and returns null;
  // otherwise returns the block of new_size bytes, or null when it cannot, in
  // which case `block` is untouched. Shrinking and freeing never fail.
  void* Reallocate(void* block, std::size_t old_size, std::size_t new_size) noexcept;

  std::size_t BytesInUse() const { return in_use_; }
  std::size_t Limit() const { return limit_; }
  void SetLimit(std::size_t limit_bytes) { limit_ = limit_bytes; }

 protected:
  // Asked before each allocation or growth by `growth` bytes; false refuses it.
  // The default enforces the cap.
  virtual bool MayGrow(std::size_t growth) noexcept;

 private:
  std::size_t limit_;
  std::size_t in_use_ = 0;
};

}  // namespace binding
