#pragma once
// Game time as the player advances it. Inside FixedUpdate, deltaTime reads
// the fixed step and time the fixed-step clock.

namespace engine {

class Time {
 public:
  // Scaled seconds since the last frame (the fixed step inside FixedUpdate).
  static float deltaTime();
  static float unscaledDeltaTime();
  static float fixedDeltaTime();
  static void SetFixedDeltaTime(float seconds);
  // Longest frame step the game clock takes; longer frames are clamped.
  static float maximumDeltaTime();
  static void SetMaximumDeltaTime(float seconds);
  static float timeScale();
  static void SetTimeScale(float scale);

  // Scaled seconds since the player's first frame.
  static float time();
  static double timeAsDouble();
  static float unscaledTime();
  static float fixedTime();
  // Wall-clock seconds since the engine was last reset.
  static float realtimeSinceStartup();
  // Frames begun so far; 0 before the first frame.
  static int frameCount();
  static bool inFixedTimeStep();
};

}  // namespace engine
