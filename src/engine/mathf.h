#pragma once
// Single-precision helpers shared by the engine's value types.

#include <algorithm>
#include <cmath>

namespace engine::Mathf {

inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
// Tolerance of the approximate comparisons: equal within about 1e-5.
inline constexpr float kEpsilonSquared = 1e-10f;

inline float Clamp(float value, float min, float max) { return std::clamp(value, min, max); }
inline float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
inline bool Approximately(float a, float b) {
  return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-30f);
}

}  // namespace engine::Mathf
