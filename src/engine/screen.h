#pragma once
// The device screen's settings that the game touches.

namespace engine {

namespace SleepTimeout {
inline constexpr int NeverSleep = -1;
inline constexpr int SystemSetting = -2;
}  // namespace SleepTimeout

class Screen {
 public:
  static constexpr int kDefaultWidth = 900;
  static constexpr int kDefaultHeight = 500;

  // The screen in pixels: what the main camera's view fills, what pointer
  // positions are measured in (from the bottom-left corner, y up) and what
  // the UI is laid out on. The player sets it; a window shows it scaled.
  static int width() { return width_; }
  static int height() { return height_; }
  // Sides below 1 are ignored.
  static void SetResolution(int width, int height) {
    if (width < 1 || height < 1) return;
    width_ = width;
    height_ = height;
  }

  // Seconds before the screen dims, or one of SleepTimeout's values.
  static int sleepTimeout() { return sleep_timeout_; }
  static void SetSleepTimeout(int value) { sleep_timeout_ = value; }

 private:
  static inline int sleep_timeout_ = SleepTimeout::SystemSetting;
  static inline int width_ = kDefaultWidth;
  static inline int height_ = kDefaultHeight;
};

}  // namespace engine
