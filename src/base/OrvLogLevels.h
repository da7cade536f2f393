/*
 * Gives each severity its own bit so that sets combine: LogError | Log is 5, and 5 & LogWarning is
 * None.
 */
#pragma once
#include <cstdint>

// Flag set of log severities.
enum class OrvLogLevels : std::int32_t {
  None = 0,
  LogError = 1,
  LogWarning = 2,
  Log = 4,
  All = 7,
};

// An enum class has no bitwise operators of its own.
constexpr OrvLogLevels operator|(OrvLogLevels a, OrvLogLevels b) {
  return static_cast<OrvLogLevels>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}
constexpr OrvLogLevels operator&(OrvLogLevels a, OrvLogLevels b) {
  return static_cast<OrvLogLevels>(static_cast<std::int32_t>(a) & static_cast<std::int32_t>(b));
}
