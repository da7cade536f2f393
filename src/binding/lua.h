#pragma once
// The Lua 5.3 C API with C linkage. Debian builds Lua as C, so lua_error and
// every raise inside the API is a longjmp: see call_safety.h for the rules
// this layer follows because of that.

#include <lua.hpp>
