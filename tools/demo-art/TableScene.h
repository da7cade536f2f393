#pragma once
// A scene that shows a table with the demo's art: a main camera over the
// whole table (one frame pixel per table unit at 900 x 500), the table
// sprite, and TableData's view settings pointed at the demo's images with
// ScaleX = ScaleY = 0.01 and a ball layer, so InitBalls gives every ball its
// view.

#include <memory>

#include "engine/camera.h"
#include "engine/texture2d.h"

namespace demoart {

constexpr int kFrameWidth = 900;
constexpr int kFrameHeight = 500;

struct TableScene {
  std::shared_ptr<engine::Camera> camera;
  // Draws the camera's view into a new frame of kFrameWidth x kFrameHeight.
  std::shared_ptr<engine::Texture2D> Frame() const;
};

TableScene BuildTableScene();

}  // namespace demoart
