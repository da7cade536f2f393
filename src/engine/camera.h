#pragma once
// A view of the scene. Cameras look down the z axis; the 2D compositor uses
// their position and orthographic size.

#include <memory>
#include <vector>

#include "engine/behaviour.h"
#include "engine/color.h"
#include "engine/vector3.h"

namespace engine {

class Camera final : public Behaviour {
  ENGINE_OBJECT_TYPE(Camera, Behaviour, "Engine.Camera")

 public:
  static constexpr const char* kMainCameraTag = "MainCamera";

  // The first enabled camera on an active object tagged "MainCamera", in the
  // order the objects were made; null when there is none.
  static std::shared_ptr<Camera> main();
  // Every enabled camera on an active object.
  static std::vector<std::shared_ptr<Camera>> allCameras();

  bool orthographic() const { return orthographic_; }
  void SetOrthographic(bool v) { orthographic_ = v; }
  // Half the view's height in scene units.
  float orthographicSize() const { return orthographic_size_; }
  void SetOrthographicSize(float v) { orthographic_size_ = v; }
  const Color& backgroundColor() const { return background_color_; }
  void SetBackgroundColor(const Color& c) { background_color_ = c; }
  float depth() const { return depth_; }
  void SetDepth(float d) { depth_ = d; }

  // The view's size in pixels: the screen's.
  int pixelWidth() const;
  int pixelHeight() const;
  // Screen pixels (from the bottom-left corner, y up; z the distance in
  // front of the camera) to world units and back, as the compositor maps
  // them: the screen's centre is the camera's position, its height
  // 2 × orthographicSize units. A camera without a positive size maps
  // every point to its own position.
  Vector3 ScreenToWorldPoint(const Vector3& screen) const;
  Vector3 WorldToScreenPoint(const Vector3& world) const;

 private:
  bool orthographic_ = true;
  float orthographic_size_ = 5.0f;
  Color background_color_{0.192f, 0.302f, 0.475f, 0.0f};
  float depth_ = -1.0f;
};

}  // namespace engine
