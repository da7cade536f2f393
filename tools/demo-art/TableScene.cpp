/*
 * Builds the scene in two parts: objects of its own, a camera and a table sprite, and settings
 * stored in TableData's static members. Those statics are shared, so a second call replaces the
 * images, scales and ball layer of the first. Frame renders through the camera kept in the
 * returned TableScene.
 */
#include "TableScene.h"

#include "DemoArt.h"
#include "billiards/TableData.h"
#include "engine/game_object.h"
#include "engine/sprite.h"
#include "engine/sprite_compositor.h"
#include "engine/sprite_renderer.h"

namespace demoart {

TableScene BuildTableScene() {
  using Billiards::TableData;
  TableScene scene;
  auto camera = engine::GameObject::Create("Main Camera");
  camera->SetTag(engine::Camera::kMainCameraTag);
  camera->transform()->SetPosition({0.0f, 0.0f, -10.0f});
  scene.camera = camera->AddComponent<engine::Camera>();
  // Orthographic size is half the visible height: 500 / 200 = 2.5, so the view is 5 world units
  // high, which is 500 table units at the 0.01 scale set below.
  scene.camera->SetOrthographicSize(kFrameHeight / 200.0f);
  scene.camera->SetBackgroundColor(engine::Color::black());

  auto tableImage = Table();
  auto table = engine::GameObject::Create("Table");
  table->AddComponent<engine::SpriteRenderer>()->SetSprite(engine::Sprite::Create(
      tableImage, {0.0f, 0.0f, static_cast<float>(tableImage->width()), static_cast<float>(tableImage->height())},
      {0.5f, 0.5f}));

  TableData::ScaleX = 0.01;
  TableData::ScaleY = 0.01;
  TableData::BallData_BallMaskTextureClass = BallMask();
  TableData::BallData_ballNumberClass = BallNumbers();
  TableData::HighlightClass = Highlight();
  TableData::ShadowBitmapClass = Shadow();
  TableData::BallLayer = engine::GameObject::Create("BallLayer");
  return scene;
}

std::shared_ptr<engine::Texture2D> TableScene::Frame() const {
  return engine::SpriteCompositor::Render(*camera, kFrameWidth, kFrameHeight);
}

}  // namespace demoart
