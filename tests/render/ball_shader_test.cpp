// The ball shader's program against the software painter: the shader works
// in single precision (the proxy narrows every parameter), so a pixel whose
// look-up lies on a texel boundary may read the neighbouring source texel.
// Over turns by eighths about the axes and diagonals (where look-ups fall on
// boundaries) and random orientations:
//  - on a source whose pixels encode their own coordinates, every differing
//    pixel read a texel one column or row away (red and green within one
//    step of 4, blue and alpha equal); 151 of 188365 ball pixels differ;
//  - on the real ball images 19 of 568825 ball pixels differ (a neighbouring
//    texel across a stripe or glyph edge, so by up to 253 in a channel).
// The tests hold both below 1 in 1000.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

#include "billiards/LogicalBall.h"
#include "billiards/Matrix3D.h"
#include "billiards/Number3D.h"
#include "billiards/TableData.h"
#include "billiards/render/BallShader.h"
#include "billiards/render/VisualBall.h"
#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/material.h"
#include "engine/shader.h"
#include "engine/sprite_compositor.h"
#include "engine/sprite_renderer.h"
#include "render_fixture.h"

namespace render_test {
namespace {

using Billiards::BallShader;
using Billiards::LogicalBall;
using Billiards::Matrix3D;
using Billiards::TableData;
using Billiards::VisualBall;
using engine::Color32;

struct Difference {
  int pixels = 0;          // pixels that differ at all
  int maxColour = 0;       // largest difference of red, green or blue
  int maxBlueOrAlpha = 0;  // largest difference of blue or alpha
  int opaque = 0;          // pixels of the ball (alpha > 0 in the painter's image)
};

void Compare(const Pixels& painter, const Pixels& shader, Difference& d) {
  for (std::size_t i = 0; i < painter.size(); ++i) {
    const Color32 a = painter[i], b = shader[i];
    d.opaque += a.a > 0;
    if (a == b) continue;
    ++d.pixels;
    d.maxColour = std::max({d.maxColour, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
    d.maxBlueOrAlpha = std::max({d.maxBlueOrAlpha, std::abs(a.b - b.b), std::abs(a.a - b.a)});
  }
}

// Turns by multiples of an eighth about the axes and their diagonals, where
// look-ups fall on texel boundaries, then random orientations, the same in
// every run.
std::vector<Matrix3D> Orientations(int count) {
  std::vector<Matrix3D> out;
  const double axes[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  for (const auto& a : axes)
    for (int k = 1; k < 16; ++k) {
      Billiards::Number3D axis(a[0], a[1], a[2]);
      axis.Normalize();
      Matrix3D m;
      m.RotationMatrix(axis, k * M_PI / 8);
      out.push_back(m);
    }
  std::mt19937 random(2024);
  std::uniform_real_distribution<double> angle(-M_PI, M_PI), unit(-1.0, 1.0);
  for (int i = 0; i < count; ++i) {
    Billiards::Number3D axis(unit(random), unit(random), unit(random));
    axis.Normalize();
    Matrix3D m;
    m.RotationMatrix(axis, angle(random));
    out.push_back(m);
  }
  return out;
}

class BallShaderTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    BallShader::Register();
  }

  void MakeView(int type) {
    ball = std::make_shared<LogicalBall>(11.0);
    ball->type = type;
    view = std::make_shared<VisualBall>(ball);
    source = std::make_shared<engine::Texture2D>(view->_sourceWidth, view->_sourceHeight);
    source->SetPixels32(*view->_ballData);
    source->Apply(false);
    material = std::make_shared<engine::Material>(engine::Shader::Find(BallShader::kName));
    material->SetTexture("_CopyTex", source);
    material->SetFloat("_LightHeight", 64.0f);
    material->SetFloat("_AlphaRadius", static_cast<float>(view->_alphaValue));
  }

  Pixels Painter(const Matrix3D& m) {
    Pixels target(23 * 23);
    view->RenderBall(*view->_ballData, target, m, 0.0, 0.0);
    return target;
  }
  Pixels Shader(const Matrix3D& m) {
    const double n[] = {m.n11, m.n12, m.n13, m.n21, m.n22, m.n23, m.n33};
    const char* names[] = {"_N11", "_N12", "_N13", "_N21", "_N22", "_N23", "_N33"};
    for (int k = 0; k < 7; ++k) material->SetFloat(names[k], static_cast<float>(n[k]));
    Pixels pixels(23 * 23, Color32(1, 2, 3, 4));
    BallShader::Paint(*material, pixels, 23, 23);
    return pixels;
  }

  std::shared_ptr<LogicalBall> ball;
  std::shared_ptr<VisualBall> view;
  std::shared_ptr<engine::Texture2D> source;
  std::shared_ptr<engine::Material> material;
};

TEST_F(BallShaderTest, OnACoordinateSourceEveryDifferenceIsOneTexelOrOneShadeStep) {
  auto mask = std::make_shared<engine::Texture2D>(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      mask->SetPixel32(x, 63 - y, {static_cast<std::uint8_t>(4 * x), static_cast<std::uint8_t>(4 * y), 7, 255});
  TableData::BallData_BallMaskTextureClass = mask;
  MakeView(0);
  *view->_ballData = mask->GetPixels32();
  source->SetPixels32(*view->_ballData);
  source->Apply(false);

  Difference d;
  for (const Matrix3D& m : Orientations(400)) Compare(Painter(m), Shader(m), d);
  EXPECT_LE(d.maxColour, 4);
  EXPECT_EQ(d.maxBlueOrAlpha, 0);
  EXPECT_LT(d.pixels * 1000, d.opaque) << d.pixels << " of " << d.opaque << " pixels differ";
  std::printf("coordinate source: %d of %d ball pixels differ, red/green by at most %d, blue/alpha by at most %d\n",
              d.pixels, d.opaque, d.maxColour, d.maxBlueOrAlpha);
}

TEST_F(BallShaderTest, RealBallsDifferInFewPixels) {
  SetImages("sources/mask_64x64.png", "sources/glyphs_22.png");
  Difference all;
  for (int type : {0, 1, 8, 9, 15}) {
    MakeView(type);
    for (const Matrix3D& m : Orientations(200)) Compare(Painter(m), Shader(m), all);
  }
  EXPECT_LT(all.pixels * 1000, all.opaque) << all.pixels << " of " << all.opaque << " pixels differ";
  std::printf("ball images: %d of %d ball pixels differ, by at most %d in a colour channel\n", all.pixels, all.opaque,
              all.maxColour);

  // The identity and exact quarter turns hit no rounding boundary that matters.
  MakeView(9);
  EXPECT_EQ(Painter(Matrix3D()), Shader(Matrix3D()));
}

TEST_F(BallShaderTest, TheParametersShapeThePicture) {
  SetImages("sources/mask_64x64.png", "sources/glyphs_22.png");
  MakeView(3);
  const Pixels centred = Shader(Matrix3D());
  // An offset moves the sphere inside the sprite, as the painter's offsets do.
  material->SetFloat("_BallX", 2.0f);
  const Pixels moved = Shader(Matrix3D());
  Pixels painted(23 * 23);
  view->RenderBall(*view->_ballData, painted, Matrix3D(), 2.0, 0.0);
  EXPECT_EQ(moved, painted);
  material->SetFloat("_BallX", 0.0f);
  // A brighter rim lifts only the shade: the centre pixel keeps full brightness.
  material->SetFloat("_LightHeight", 200.0f);
  const Pixels bright = Shader(Matrix3D());
  EXPECT_EQ(bright[11 * 23 + 11], centred[11 * 23 + 11]);
  EXPECT_GT(bright[11 * 23 + 1].r + bright[11 * 23 + 1].g, centred[11 * 23 + 1].r + centred[11 * 23 + 1].g);
  // Without a source image the sprite's own texels stay.
  material->SetTexture("_CopyTex", nullptr);
  EXPECT_EQ(Shader(Matrix3D()), Pixels(23 * 23, Color32(1, 2, 3, 4)));
}

// Through the compositor: a sprite whose material uses the shader shows the
// program's pixels, not its texture's.
TEST_F(BallShaderTest, TheCompositorRunsTheProgramForSpritesUsingTheShader) {
  SetImages("sources/mask_64x64.png", "sources/glyphs_22.png");
  MakeView(5);
  auto cameraObject = engine::GameObject::Create("camera");
  cameraObject->transform()->SetPosition({0, 0, -10});
  auto camera = cameraObject->AddComponent<engine::Camera>();
  camera->SetOrthographicSize(0.115f);
  const auto renderer = view->view->GetComponent<engine::SpriteRenderer>();

  Matrix3D turned;
  turned.RotationMatrix(Billiards::Number3D(0.3, 0.9, 0.1), 1.1);
  const Pixels expected = Shader(turned);
  const auto software = engine::SpriteCompositor::Render(*camera, 23, 23);  // the texture: identity orientation
  renderer->material()->SetShader(material->shader());
  for (const char* name : {"_N11", "_N12", "_N13", "_N21", "_N22", "_N23", "_N33", "_LightHeight", "_AlphaRadius"})
    renderer->material()->SetFloat(name, material->GetFloat(name));
  renderer->material()->SetTexture("_CopyTex", source);
  const auto shaded = engine::SpriteCompositor::Render(*camera, 23, 23);
  EXPECT_NE(shaded->uploadedPixels(), software->uploadedPixels());
  // The background is black and opaque; the ball's opaque pixels come through unchanged.
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 23; ++x) {
      const Color32 want = expected[static_cast<std::size_t>(y) * 23 + x];
      if (want.a == 255) {
        EXPECT_EQ(shaded->GetPixel32(x, y), want) << x << "," << y;
      }
    }
}

}  // namespace
}  // namespace render_test
