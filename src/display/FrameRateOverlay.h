#pragma once
// Draws the measured frames per second in a corner of the screen: a line of
// text on a dark box, on a canvas of its own above every other (made under
// the behaviour's object when it wakes). The rate is frames over wall-clock
// time, measured over about half a second and shown when measured, so it
// reads what the player really runs at (headless runs are as fast as they
// go; a window's run follows its frame rate).

#include <memory>

#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

enum class FrameRateCorner { TopLeft, TopRight, BottomLeft, BottomRight };

class FrameRateOverlay final : public engine::Behaviour {
  ENGINE_OBJECT_TYPE(FrameRateOverlay, engine::Behaviour, "FrameRateOverlay")

 public:
  static constexpr double kMeasureSeconds = 0.5;
  static constexpr int kCanvasOrder = 32767;

  FrameRateOverlay() = default;

  FrameRateCorner corner() const { return corner_; }
  void SetCorner(FrameRateCorner corner);
  int fontSize() const { return font_size_; }
  void SetFontSize(int size);
  // The last rate measured; 0 before the first measurement.
  double framesPerSecond() const { return fps_; }
  // What the overlay shows ("60.0 FPS"), for a rate.
  static std::string Label(double fps);

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void Layout();

  FrameRateCorner corner_ = FrameRateCorner::TopRight;
  int font_size_ = 18;
  double fps_ = 0.0;
  double window_start_ = -1.0;
  int frames_ = 0;
  std::shared_ptr<engine::GameObject> canvas_;
  std::shared_ptr<engine::Image> box_;
  std::shared_ptr<engine::Text> text_;
};
