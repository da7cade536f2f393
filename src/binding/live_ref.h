#pragma once
#include <optional>

#include "binding/lua_ref.h"

namespace binding {

// True while the environment a script value came from is open. Bridges
// forward nothing through values of a closed environment (an old game's,
// after a restart): there is no script left to call.
inline bool IsLive(const LuaRef& value) { return value.Env() && !value.Env()->IsClosed(); }

template <class T>
bool IsLive(const std::optional<T>& value) {
  return value && IsLive(*value);
}

}  // namespace binding
