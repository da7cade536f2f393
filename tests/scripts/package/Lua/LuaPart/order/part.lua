return "Lua/LuaPart"
