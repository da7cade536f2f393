// Ball views through the compositor on a tiny scene, and textures from bundles.
#include <gtest/gtest.h>

#include "billiards/LogicalBall.h"
#include "billiards/TableData.h"
#include "billiards/render/VisualBall.h"
#include "engine/asset_bundle.h"
#include "engine/asset_bundle_writer.h"
#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/sprite_compositor.h"
#include "render_fixture.h"
#include "test_support.h"

namespace render_test {
namespace {

using Billiards::TableData;
using engine::Color32;

// A 46 x 46 frame over 0.46 x 0.46 scene units: one frame pixel per ball
// texture pixel, the ball at scene (0.115, 0.115), i.e. its centre texel on
// frame pixel (34, 34).
TEST_F(RenderTest, BallShadowAndHighlightStackInDepthOrder) {
  SetImages("sources/mask_64x64.png", "sources/glyphs_22.png");
  auto shadow = std::make_shared<engine::Texture2D>(23, 23);
  shadow->SetPixels32(std::vector<Color32>(23 * 23, Color32(0, 0, 0, 255)));
  shadow->Apply();
  auto highlight = std::make_shared<engine::Texture2D>(3, 3);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) highlight->SetPixel32(x, y, {255, 255, 255, 0});
  highlight->SetPixel32(1, 1, {255, 255, 255, 255});
  highlight->Apply();
  TableData::ShadowBitmapClass = shadow;
  TableData::HighlightClass = highlight;
  TableData::ScaleX = 0.01;
  TableData::ScaleY = 0.01;

  auto cameraObject = engine::GameObject::Create("camera");
  cameraObject->transform()->SetPosition({0, 0, -10});
  auto camera = cameraObject->AddComponent<engine::Camera>();
  camera->SetOrthographicSize(0.23f);
  camera->SetBackgroundColor({0.0f, 0.0f, 1.0f, 1.0f});

  auto ball = std::make_shared<Billiards::LogicalBall>(11.0);
  ball->type = 0;
  ball->position->x = 11.5;
  ball->position->y = 11.5;
  ball->visualBall = std::make_shared<Billiards::VisualBall>(ball);
  ball->UpdateVisualBall();
  const auto frame = engine::SpriteCompositor::Render(*camera, 46, 46);

  // The highlight's one opaque texel covers the middle of the ball.
  EXPECT_EQ(frame->GetPixel32(34, 34), Color32(255, 255, 255, 255));
  // Next to it the ball itself, opaque, exactly as painted.
  const auto& painted = ball->visualBall->texture2D->uploadedPixels();
  EXPECT_EQ(frame->GetPixel32(30, 34), painted[11 * 23 + 7]);
  // The ball's transparent corner shows the opaque shadow below it, which
  // reaches 1.4 times as far (16 frame pixels from the centre).
  EXPECT_EQ(frame->GetPixel32(23, 23), Color32(0, 0, 0, 255));
  EXPECT_EQ(frame->GetPixel32(19, 34), Color32(0, 0, 0, 255));
  // Beyond the shadow: the background.
  EXPECT_EQ(frame->GetPixel32(16, 34), Color32(0, 0, 255, 255));
  EXPECT_EQ(frame->GetPixel32(2, 2), Color32(0, 0, 255, 255));
}

TEST_F(RenderTest, TexturesComeOutOfBundlesAsTextures) {
  const std::string png = orv::test::ReadFile(DataPath("sources/glyphs_19.png"));
  engine::AssetBundleWriter writer;
  writer.Add("Assets/Bundles/Textures/Glyphs.png", "texture", std::vector<std::uint8_t>(png.begin(), png.end()));
  std::string error;
  auto bytes = writer.Finish(&error);
  ASSERT_TRUE(bytes) << error;
  auto bundle = engine::AssetBundle::LoadFromMemory(std::move(*bytes), "textures");
  ASSERT_NE(bundle, nullptr);
  const auto texture = bundle->LoadAsset<engine::Texture2D>("Assets/Bundles/Textures/Glyphs.png");
  ASSERT_NE(texture, nullptr);
  const auto direct = LoadPng(DataPath("sources/glyphs_19.png"));
  EXPECT_EQ(texture->width(), direct->width());
  EXPECT_EQ(texture->uploadedPixels(), direct->GetPixels32());
}

}  // namespace
}  // namespace render_test
