#pragma once
// The device screen's settings that the game touches.

namespace engine {

namespace SleepTimeout {
inline constexpr int NeverSleep = -1;
inline constexpr int SystemSetting = -2;
}  // namespace SleepTimeout

class Screen {
 public:
  // Seconds before the screen dims, or one of SleepTimeout's values.
  static int sleepTimeout() { return sleep_timeout_; }
  static void SetSleepTimeout(int value) { sleep_timeout_ = value; }

 private:
  static inline int sleep_timeout_ = SleepTimeout::SystemSetting;
};

}  // namespace engine
