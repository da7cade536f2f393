// The cue angle view driven by recorded input on a small scene: a disc of
// radius 1 at the world's origin with the marker as its child, seen by a
// camera that maps screen pixels one to one onto world units.

#include <gtest/gtest.h>

#include <string>

#include "billiards/render/CueAngleView.h"
#include "engine/camera.h"
#include "engine/input_file.h"
#include "engine/player.h"
#include "engine/screen.h"
#include "engine/sprite_renderer.h"
#include "test_support.h"

namespace {

using engine::GameObject;
using engine::Vector3;

class CueAngleViewTest : public orv::test::FreshEngineTest {
 protected:
  static constexpr float kDepth = -0.25f;

  void SetUp() override {
    FreshEngineTest::SetUp();
    engine::Screen::SetResolution(100, 100);
    auto eye = GameObject::Create("Main Camera");
    eye->SetTag("MainCamera");
    eye->transform()->SetPosition({50, 50, -10});
    eye->AddComponent<engine::Camera>()->SetOrthographicSize(50);  // one pixel a unit, origin at the corner

    auto texture = std::make_shared<engine::Texture2D>(2, 2);
    disc = GameObject::Create("CueDisc");
    auto renderer = disc->AddComponent<engine::SpriteRenderer>();
    renderer->SetSprite(engine::Sprite::Create(texture, {0, 0, 2, 2}, {0.5f, 0.5f}, 1.0f));
    cross = GameObject::Create("Cross");
    cross->transform()->SetParent(disc->transform());
    cross->transform()->SetLocalPosition({0, 0, kDepth});
    view = disc->AddComponent<Billiards::CueAngleView>();
    view->Cross = cross;
  }

  // Plays frames 1..last with the events of an input file's text.
  void Play(const std::string& recording, int last) {
    std::string error;
    auto events = engine::ParseInputEvents(recording, error);
    ASSERT_TRUE(events) << error;
    engine::InputPlayback playback(std::move(*events));
    for (int frame = 1; frame <= last; ++frame) {
      playback.SendUpTo(frame);
      player.RunFrame();
    }
  }
  Vector3 Marker() const { return cross->transform()->localPosition(); }

  engine::Player player;
  std::shared_ptr<GameObject> disc, cross;
  std::shared_ptr<Billiards::CueAngleView> view;
};

TEST_F(CueAngleViewTest, TheRadiusIsHalfTheDiscsRenderedWidth) {
  player.RunFrame();
  EXPECT_FLOAT_EQ(view->_radius, 1.0f);
  EXPECT_FLOAT_EQ(view->_radiusX2, 1.0f);
}

TEST_F(CueAngleViewTest, APressAndADragInsideMoveTheMarkerAndKeepItsDepth) {
  Play(R"({"frame": 2, "kind": "press", "x": 0.5, "y": -0.25})"
       "\n",
       2);
  EXPECT_EQ(Marker(), Vector3(0.5f, -0.25f, kDepth));
  Play(R"({"frame": 1, "kind": "move", "x": -0.75, "y": 0.5})"
       "\n",
       1);
  EXPECT_EQ(Marker(), Vector3(-0.75f, 0.5f, kDepth));
}

TEST_F(CueAngleViewTest, DraggingOutOfTheDiscLeavesTheMarkerAtItsLastInsidePosition) {
  Play(R"({"frame": 2, "kind": "press", "x": 0.1, "y": 0.1}
{"frame": 3, "kind": "move", "x": 0.6, "y": 0.2}
{"frame": 4, "kind": "move", "x": 0.9, "y": 0.9}
{"frame": 5, "kind": "move", "x": 3, "y": 3}
{"frame": 6, "kind": "release", "x": 3, "y": 3}
)",
       6);
  // (0.9, 0.9) lies outside the disc though inside its square bounds.
  EXPECT_EQ(Marker(), Vector3(0.6f, 0.2f, kDepth));
}

TEST_F(CueAngleViewTest, ThePointOnTheRimCountsAsOutsideInSinglePrecision) {
  // (1, 0) is on the rim exactly. (1 − 2⁻²⁴, 1.25·2⁻¹²) is inside in double
  // precision, but x·x + y·y rounds to 1 in single precision: on the rim too.
  Play(R"({"frame": 2, "kind": "press", "x": 0.25, "y": 0}
{"frame": 3, "kind": "move", "x": 1, "y": 0}
{"frame": 4, "kind": "move", "x": 0.99999994039535522, "y": 0.00030517578125}
)",
       4);
  const double x = 0.99999994039535522, y = 0.00030517578125;
  ASSERT_LT(x * x + y * y, 1.0);
  EXPECT_EQ(Marker(), Vector3(0.25f, 0.0f, kDepth));
  // A press that starts outside the disc's bounds reaches another object, or none.
  Play(R"({"frame": 1, "kind": "press", "x": 5, "y": 5}
{"frame": 2, "kind": "move", "x": 0.5, "y": 0.5}
)",
       2);
  EXPECT_EQ(Marker(), Vector3(0.25f, 0.0f, kDepth));
}

TEST_F(CueAngleViewTest, WithoutAMarkerOrACameraNothingMoves) {
  view->Cross = nullptr;
  Play(R"({"frame": 2, "kind": "press", "x": 0.5, "y": 0.5})"
       "\n",
       2);
  EXPECT_EQ(Marker(), Vector3(0, 0, kDepth));
}

}  // namespace
