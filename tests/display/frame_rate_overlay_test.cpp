// The frame-rate overlay: measured over wall-clock time, drawn in its corner
// over the scene.

#include <gtest/gtest.h>

#include "display/FrameRateOverlay.h"
#include "engine/camera.h"
#include "engine/player.h"
#include "engine/screen.h"
#include "engine/sprite_compositor.h"
#include "engine/ui/ui_compositor.h"
#include "frame_loop.h"
#include "test_support.h"

namespace orv::test {
namespace {

TEST(FrameRateOverlayLabelTest, ShowsOneDecimal) {
  EXPECT_EQ(FrameRateOverlay::Label(59.94), "59.9 FPS");
  EXPECT_EQ(FrameRateOverlay::Label(0), "0.0 FPS");
}

class FrameRateOverlayTest : public FreshEngineTest {};

TEST_F(FrameRateOverlayTest, MeasuresTheFramesAndDrawsThemInItsCorner) {
  engine::Screen::SetResolution(600, 200);
  auto eye = engine::GameObject::Create("Main Camera");
  eye->SetTag("MainCamera");
  auto camera = eye->AddComponent<engine::Camera>();
  camera->SetBackgroundColor(engine::Color::black());
  auto overlay = eye->AddComponent<FrameRateOverlay>();
  engine::Player player;
  ASSERT_TRUE(RunFramesUntil(player, [&] { return overlay->framesPerSecond() > 0; }));
  // Headless frames run as fast as they can: far more than a window's 60.
  EXPECT_GT(overlay->framesPerSecond(), 60.0);

  auto ink = [&] {
    const auto frame = engine::SpriteCompositor::Render(*camera, 600, 200)->GetPixels32();
    int left = 600, bottom = 200, right = -1, top = -1;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 600; ++x)
        if (frame[y * 600 + x].r > 0)
          left = std::min(left, x), right = std::max(right, x), bottom = std::min(bottom, y), top = std::max(top, y);
    return std::array<int, 4>{left, bottom, right, top};
  };
  const auto top_right = ink();
  EXPECT_GT(top_right[0], 300);
  EXPECT_GT(top_right[1], 150);
  EXPECT_LE(top_right[2], 600 - 6);
  overlay->SetCorner(FrameRateCorner::BottomLeft);
  const auto bottom_left = ink();
  EXPECT_LT(bottom_left[2], 300);
  EXPECT_LT(bottom_left[3], 50);
  EXPECT_GE(bottom_left[0], 6);
  // It never takes the pointer from what lies below it.
  EXPECT_TRUE(engine::UICompositor::Hits({10, 10}).empty());
}

}  // namespace
}  // namespace orv::test
