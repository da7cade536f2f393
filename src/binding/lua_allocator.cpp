#include "binding/lua_allocator.h"

#include <cstdlib>

namespace binding {

bool LuaAllocator::MayGrow(std::size_t growth) noexcept {
  return limit_ == 0 || (in_use_ <= limit_ && growth <= limit_ - in_use_);
}

void* LuaAllocator::Reallocate(void* block, std::size_t old_size, std::size_t new_size) noexcept {
  // Without a block, old_size tells the kind of object Lua is making, not a size.
  const std::size_t held = block ? old_size : 0;
  if (new_size == 0) {
    std::free(block);
    in_use_ -= held;
    return nullptr;
  }
  if (new_size > held && !MayGrow(new_size - held)) return nullptr;
  void* grown = std::realloc(block, new_size);
  // Lua assumes a shrink cannot fail; the C heap keeps the old block then.
  if (!grown) return new_size <= held ? block : nullptr;
  in_use_ = in_use_ - held + new_size;
  return grown;
}

}  // namespace binding
