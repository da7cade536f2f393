#pragma once
// Cuts the standard library of a new state down to what sandbox.h allows.

#include <cstddef>

#include "binding/lua.h"

namespace binding::detail {

// Runs inside a protected call, after luaL_openlibs.
int InstallSandbox(lua_State* L);

// A UTF-8 byte-order mark is not part of the source text.
void SkipBom(const char*& data, std::size_t& size);
bool IsPrecompiled(const char* data, std::size_t size);

}  // namespace binding::detail
