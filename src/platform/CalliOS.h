#pragma once
// The iOS counterpart of CallAndroid: fixed answers.

#include <cstdint>

class CalliOS {
 public:
  static std::int32_t GetiOSBuildCode() { return -1; }
  static float GetOSVersion() { return 0.0f; }
};
