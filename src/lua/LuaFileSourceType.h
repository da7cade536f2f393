#pragma once
#include <cstdint>

// Where a script file was read from.
enum class LuaFileSourceType : std::int32_t {
  AssetBundle = 0,
  File = 1,
};
