#pragma once
// Where a script that was not found was looked for: the resource names tried
// (one per search folder), the bundles they map to and the places those
// bundles were looked for in, as one text for the error that ends a boot.

#include <string>

class BaseLuaFileLoader;

// ": looked for Pavex/a.lua, Lua/LuaPart/a.lua (the bundles pavex/a-orvdot-lua-orvdot-bytes, ...) in the update
// folder [...], then the package [...]".
std::string DescribeScriptSearch(const BaseLuaFileLoader* loader, const std::string& luaFileName);
