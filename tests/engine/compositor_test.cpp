/*
 * Renders small sprites through a camera into a 4 × 4 image and compares exact pixel values. Each
 * test builds sprites with MakeSprite, changes their transform, renderer or material, and calls
 * Frame, which renders anew from the current state. Images are listed bottom row first, so index 0
 * is the bottom left pixel and 15 the top right. A world coordinate c maps to pixel (c + 1) · 2,
 * which is how the expected pictures are derived.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/material.h"
#include "engine/sprite_compositor.h"
#include "engine/sprite_renderer.h"
#include "engine_fixture.h"

namespace orv::test {
namespace {

using engine::Color32;
using engine::GameObject;
using engine::SpriteCompositor;
using engine::SpriteRenderer;
using engine::Texture2D;
using engine::Vector3;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr Color32 R{255, 0, 0, 255}, G{0, 255, 0, 255}, B{0, 0, 255, 255}, W{255, 255, 255, 255};
constexpr Color32 K{0, 0, 0, 255};  // the camera's background

// A 4 × 4 pixel view of the square from (−1, −1) to (1, 1): two pixels per unit.
class CompositorTest : public EngineTest {
 protected:
  void SetUp() override {
    // The base class part runs first, as it gives the test its fresh engine; a camera made before
    // it would belong to the old state.
    EngineTest::SetUp();
    auto go = GameObject::Create("camera");
    go->SetTag("MainCamera");
    go->transform()->SetPosition({0, 0, -10});
    camera = go->AddComponent<engine::Camera>();
    // The orthographic size is half the view's height, so 1 gives two units across four pixels.
    // From z −10 the camera has the sprites, at z −1 to 1, in front of it.
    camera->SetOrthographicSize(1.0f);
    camera->SetBackgroundColor(engine::Color::black());
  }

  // An object showing a sprite of the given pixels (bottom row first).
  std::shared_ptr<SpriteRenderer> MakeSprite(const char* name, int width, int height, std::vector<Color32> pixels,
                                             engine::Vector2 pivot, float pixels_per_unit, Vector3 position) {
    // The sprite spans the whole texture, so its size in units is its pixel size divided by
    // pixels_per_unit. The pivot is a fraction of that size and lands on position: {0, 0} puts the
    // bottom left corner there.
    auto texture = std::make_shared<Texture2D>(width, height);
    texture->SetPixels32(pixels);
    // Without this the written pixels would not reach the rendered image.
    texture->Apply();
    auto go = GameObject::Create(name);
    go->transform()->SetPosition(position);
    auto renderer = go->AddComponent<SpriteRenderer>();
    renderer->SetSprite(engine::Sprite::Create(texture, {0, 0, float(width), float(height)}, pivot, pixels_per_unit));
    return renderer;
  }

  std::vector<Color32> Frame() { return SpriteCompositor::Render(*camera, 4, 4)->GetPixels32(); }

  std::shared_ptr<engine::Camera> camera;
};

TEST_F(CompositorTest, SpriteCoversThePixelsItsRectSpans) {
  // 2 × 2 texels at 2 per unit: one unit square, centred on (0.5, 0.5).
  MakeSprite("quad", 2, 2, {R, G, B, W}, {0.5f, 0.5f}, 2.0f, {0.5f, 0.5f, 0});
  EXPECT_THAT(Frame(), ElementsAreArray({K, K, K, K,     // bottom row
                                         K, K, K, K,     //
                                         K, K, R, G,     //
                                         K, K, B, W}));  // top row
}

// The creation order is glass, floor, lone glass and the expected order is by depth, 1, 0, −1, so
// drawing in creation order would fail here.
TEST_F(CompositorTest, AlphaBlendsOverWhatIsBelowAndNearerDrawsLater) {
  const Color32 half_red{255, 0, 0, 128};
  // Made first but nearer (z −1): still drawn over the farther green square (z 1).
  MakeSprite("glass", 1, 1, {half_red}, {0, 0}, 1.0f, {-1, -1, -1});
  MakeSprite("floor", 1, 1, {G}, {0, 0}, 1.0f, {-1, -1, 1});
  MakeSprite("lone glass", 1, 1, {half_red}, {0, 0}, 1.0f, {0, -1, 0});
  // (255·128 + 0·127 + 127) / 255 = 128 and (255·127 + 127) / 255 = 127.
  const Color32 over_green{128, 127, 0, 255}, over_black{128, 0, 0, 255};
  EXPECT_THAT(Frame(), ElementsAreArray({over_green, over_green, over_black, over_black,  //
                                         over_green, over_green, over_black, over_black,  //
                                         K, K, K, K,                                      //
                                         K, K, K, K}));
  std::vector<std::string> order;
  for (const auto& r : SpriteCompositor::DrawOrder()) order.push_back(r->gameObject()->GetName());
  EXPECT_THAT(order, ElementsAre("floor", "lone glass", "glass")) << "farther (larger z) first";
}

// The colour is stored already weighted by alpha: full blue at alpha 64 becomes blue 64, not 255.
// Pixel 15 is not covered and stays clear.
TEST_F(CompositorTest, BlendingOntoATransparentBackgroundKeepsPartialAlpha) {
  camera->SetBackgroundColor(engine::Color::clear());
  MakeSprite("glass", 1, 1, {Color32(0, 0, 255, 64)}, {0, 0}, 1.0f, {-1, -1, 0});
  const auto frame = Frame();
  // (255·64 + 127) / 255 = 64; alpha 64 + 0.
  EXPECT_EQ(frame[0], Color32(0, 0, 64, 64));
  EXPECT_EQ(frame[15], Color32(0, 0, 0, 0));
}

TEST_F(CompositorTest, EqualDepthsDrawInCreationOrderAndSortingOrderComesFirst) {
  MakeSprite("first", 1, 1, {R}, {0, 0}, 1.0f, {-1, -1, 0});
  auto second = MakeSprite("second", 1, 1, {G}, {0, 0}, 1.0f, {-1, -1, 0});
  // Both sprites fill the same pixels at the same depth, so the later one wins. A sorting order of
  // −1 then moves it below the first, although it was created later.
  EXPECT_EQ(Frame()[0], G);
  second->SetSortingOrder(-1);
  EXPECT_EQ(Frame()[0], R);
}

TEST_F(CompositorTest, ScaleParentsRotationFlipAndTintFollowTheTransform) {
  // A 2 × 1 sprite (red left, green right) at one texel per unit, turned a quarter about z:
  // its left end points down.
  auto turned = MakeSprite("turned", 2, 1, {R, G}, {0.5f, 0.5f}, 1.0f, {0, 0, 0});
  // The turn makes the sprite 1 wide and 2 high: x from −0.5 to 0.5 is columns 1 and 2, and y from
  // −1 to 1 is all four rows.
  turned->transform()->SetLocalEulerAngles({0, 0, 90});
  EXPECT_THAT(Frame(), ElementsAreArray({K, R, R, K,  //
                                         K, R, R, K,  //
                                         K, G, G, K,  //
                                         K, G, G, K}));
  turned->SetFlipX(true);
  // Pixel 1 is in the bottom row, which was red before the flip swapped the two ends.
  EXPECT_EQ(Frame()[1], G);

  // Half a unit wide at 2 texels per unit, scaled ×2 under a parent at (−0.5, 0.5).
  turned->gameObject()->SetActive(false);
  auto parent = GameObject::Create("parent");
  parent->transform()->SetPosition({-0.5f, 0.5f, 0});
  auto small = MakeSprite("small", 1, 1, {W}, {0.5f, 0.5f}, 2.0f, {0, 0, 0});
  // Passing false keeps the local position of zero, so the sprite moves to its parent. One unit
  // wide around (−0.5, 0.5), it covers columns 0 and 1 of the upper two rows.
  small->transform()->SetParent(parent->transform(), false);
  small->transform()->SetLocalScale({2, 2, 1});
  // The tint multiplies the white texel: 0.5 · 255 = 127.5, rounded up to the 128 in orange.
  small->SetColor({1.0f, 0.5f, 0.0f, 1.0f});
  const Color32 orange{255, 128, 0, 255};
  EXPECT_THAT(Frame(), ElementsAreArray({K, K, K, K,            //
                                         K, K, K, K,            //
                                         orange, orange, K, K,  //
                                         orange, orange, K, K}));
}

TEST_F(CompositorTest, HiddenSpritesAndUnuploadedPixelsAreNotShown) {
  auto renderer = MakeSprite("quad", 1, 1, {R}, {0, 0}, 1.0f, {-1, -1, 0});
  auto texture = renderer->sprite()->texture();
  // The renderer shares this texture, so the change is visible to it only after Apply; until then
  // the picture keeps the red pixel.
  texture->SetPixel32(0, 0, G);  // not applied
  EXPECT_EQ(Frame()[0], R);
  texture->Apply();
  EXPECT_EQ(Frame()[0], G);
  // Disabling the renderer and deactivating its object are tested apart, with the renderer enabled
  // again in between, so each must hide the sprite by itself.
  renderer->SetEnabled(false);
  EXPECT_EQ(Frame()[0], K);
  renderer->SetEnabled(true);
  renderer->gameObject()->SetActive(false);
  EXPECT_EQ(Frame()[0], K);
}

TEST_F(CompositorTest, ShaderProgramComputesTheSpritesPixelsFromTheMaterial) {
  auto shader = engine::Shader::Create("Test/Fill");
  shader->SetSpriteProgram(
      [](const engine::Material& material, const SpriteRenderer&, std::vector<Color32>& pixels, int, int) {
        // The level must stay within 0 to 255, as converting a float outside the range of the byte
        // type is undefined in C++.
        auto level = static_cast<std::uint8_t>(material.GetFloat("_Level"));
        for (auto& p : pixels) p = Color32(level, level, level, 255);
      });
  auto renderer = MakeSprite("proxy", 1, 1, {R}, {0, 0}, 1.0f, {-1, -1, 0});
  renderer->material()->SetShader(shader);
  renderer->material()->SetFloat("_Level", 77);
  // The program's pixels are opaque, so blending leaves 77 unchanged. Red here would mean the
  // program did not run.
  EXPECT_EQ(Frame()[0], Color32(77, 77, 77, 255));
}

TEST_F(CompositorTest, FrameEncodesAsPng) {
  MakeSprite("quad", 2, 2, {R, G, B, W}, {0.5f, 0.5f}, 2.0f, {0.5f, 0.5f, 0});
  auto frame = SpriteCompositor::Render(*camera, 4, 4);
  // The size of 1 × 1 is a placeholder that LoadImage has to replace with 4 × 4. PNG is lossless,
  // so the pixels must match exactly, and encoder and decoder must agree on the order of rows.
  Texture2D decoded(1, 1);
  ASSERT_TRUE(decoded.LoadImage(frame->EncodeToPNG()));
  EXPECT_EQ(decoded.GetPixels32(), frame->GetPixels32());
}

}  // namespace
}  // namespace orv::test
