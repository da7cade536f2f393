#pragma once
// The Lua binding layer in one include: environments, references, the
// registration API and script callbacks.

#include "binding/lua_env.h"
#include "binding/lua_error.h"
#include "binding/lua_ref.h"
#include "binding/namespace.h"
#include "binding/script_event.h"
