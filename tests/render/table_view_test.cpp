// TableData's view settings, its transforms, and the views InitBalls gives.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "billiards/BallEngineConfig.h"
#include "billiards/LogicalBall.h"
#include "billiards/Number2D.h"
#include "billiards/Number3D.h"
#include "billiards/TableData.h"
#include "billiards/render/VisualBall.h"
#include "engine/game_object.h"
#include "engine/sprite_renderer.h"
#include "render_fixture.h"

namespace render_test {
namespace {

using Billiards::TableData;

// The references keep each float as the hex text of its bit pattern, so no decimal rounding gets
// between file and test. With base 16, "3f800000" becomes 0x3f800000, which is the pattern of
// 1.0f.
std::uint32_t F32Bits(const rapidjson::Value& v) {
  return static_cast<std::uint32_t>(std::stoul(v["f32_bits"].GetString(), nullptr, 16));
}

// Comparing bit patterns tells 0.0 from -0.0, which == would treat as equal. NaN needs its own
// branch: two NaNs may carry different bits, and here they still count as the same result.
bool SameBits(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The initial depths and scales have to be checked first: ScaleX and ScaleY are static, and the
// loops below overwrite them with the values of each case.
TEST_F(RenderTest, ViewTableMatchesBitForBit) {
  const auto doc = LoadJson(DataPath("table_view.json"));
  const auto& depths = doc["initial_depths"];
  EXPECT_EQ(std::bit_cast<std::uint32_t>(TableData::Ball_Layer), F32Bits(depths["Ball_Layer"]));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(TableData::Cue_Layer), F32Bits(depths["Cue_Layer"]));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(TableData::Shadow_Layer), F32Bits(depths["Shadow_Layer"]));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(TableData::Hight_Light_Layer), F32Bits(depths["Hight_Light_Layer"]));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(TableData::Aim_Layer), F32Bits(depths["Aim_Layer"]));
  EXPECT_TRUE(SameBits(TableData::ScaleX, Hex(doc["initial_scales"]["ScaleX"])));
  EXPECT_TRUE(SameBits(TableData::ScaleY, Hex(doc["initial_scales"]["ScaleY"])));

  // Each case sets both scales itself, so no result depends on what the previous case left in the
  // statics.
  for (const auto& c : doc["logic_to_screen"].GetArray()) {
    TableData::ScaleX = Hex(c["ScaleX"]);
    TableData::ScaleY = Hex(c["ScaleY"]);
    const auto p = TableData::LogicToScreen(Hex(c["x"]), Hex(c["y"]));
    EXPECT_TRUE(SameBits(p->x, Hex(c["result"][0]))) << c["x"].GetString();
    EXPECT_TRUE(SameBits(p->y, Hex(c["result"][1]))) << c["y"].GetString();
  }
  // Screen coordinates go in as floats rebuilt from their bits, while the logic coordinates that
  // come out are compared as full 64-bit doubles. A float step added inside ScreenToLogic would
  // therefore show up here.
  for (const char* group : {"screen_to_logic", "screen_to_logic_unset_scales"})
    for (const auto& c : doc[group].GetArray()) {
      TableData::ScaleX = Hex(c["ScaleX"]);
      TableData::ScaleY = Hex(c["ScaleY"]);
      const auto p = TableData::ScreenToLogic(std::bit_cast<float>(F32Bits(c["x_f32"])),
                                              std::bit_cast<float>(F32Bits(c["y_f32"])));
      EXPECT_TRUE(SameBits(p->x, Hex(c["result"][0]))) << group;
      EXPECT_TRUE(SameBits(p->y, Hex(c["result"][1]))) << group;
    }
}

// The ball and its visual are joined by hand instead of through InitBalls, so that one ball can be
// moved through all the reference positions. The visual refers back through logicalBall, a weak
// pointer, so that link does not keep the ball alive.
TEST_F(RenderTest, SpritesArePlacedFromDoubleProductsNarrowedOnce) {
  SetImages("sources/mask_64x64.png", "sources/glyphs_22.png");
  const auto doc = LoadJson(DataPath("table_view.json"));
  auto ball = std::make_shared<Billiards::LogicalBall>(11.0);
  ball->visualBall = std::make_shared<Billiards::VisualBall>(ball);
  for (const auto& c : doc["sprite_positions"].GetArray()) {
    TableData::ScaleX = Hex(c["ScaleX"]);
    TableData::ScaleY = Hex(c["ScaleY"]);
    ball->position->x = Hex(c["position"][0]);
    ball->position->y = Hex(c["position"][1]);
    // A single call has to move all three views, because the checks below read ball, shadow and
    // highlight with no further update in between.
    ball->UpdateVisualBall();
    // Positions are compared as float bits. Rounding an intermediate product to float and then
    // rounding the result again can change the last bit, which a tolerance would hide.
    const auto check = [&](const std::shared_ptr<engine::GameObject>& view, const char* key) {
      const engine::Vector3 p = view->transform()->localPosition();
      const auto& want = c[key];
      EXPECT_EQ(std::bit_cast<std::uint32_t>(p.x), F32Bits(want[0])) << key;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(p.y), F32Bits(want[1])) << key;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(p.z), F32Bits(want[2])) << key;
    };
    check(ball->visualBall->view, "ball");
    check(ball->visualBall->shadowView, "shadow");
    check(ball->visualBall->hightLightView, "highlight");
  }
}

// Going out, 11 * 0.01 gives 0.11 in double precision. Coming back, the input is 0.11f, whose
// relative rounding error is at most about 6e-8, so the result is allowed 1e-7 of its size: 1.1e-6
// for 11 and 2.2e-6 for -22.
TEST_F(RenderTest, ScaleExampleRoundTripsWithinSinglePrecision) {
  TableData::ScaleX = 0.01;
  TableData::ScaleY = 0.01;
  const auto screen = TableData::LogicToScreen(11, -22);
  EXPECT_DOUBLE_EQ(screen->x, 0.11);
  EXPECT_DOUBLE_EQ(screen->y, -0.22);
  const auto logic = TableData::ScreenToLogic(0.11f, -0.22f);
  EXPECT_NEAR(logic->x, 11.0, 11.0 * 1e-7);
  EXPECT_NEAR(logic->y, -22.0, 22.0 * 1e-7);
}

class InitBallsTest : public RenderTest {
 protected:
  // BALL_COUNT is static and one test lowers it to 2. Restoring 16 here rather than at the end of
  // that test also covers the case where an assertion leaves the test early.
  void TearDown() override {
    Billiards::BallEngineConfig::BALL_COUNT = 16;
    RenderTest::TearDown();
  }
};

// No images are set here, and InitBalls must still create the full set of 16 logical balls.
// Looking up "ball0" confirms that no game object was made on the side.
TEST_F(InitBallsTest, WithoutImagesBallsStayHeadless) {
  TableData table;
  table.InitBalls();
  ASSERT_EQ(table.AllBallArr()->size(), 16u);
  for (const auto& ball : *table.AllBallArr()) EXPECT_EQ(ball->visualBall, nullptr);
  EXPECT_EQ(engine::GameObject::Find("ball0"), nullptr);
}

// The images, the layer and the scales are statics that InitBalls reads, so all of them must be in
// place before it is called.
TEST_F(InitBallsTest, EveryBallGetsThreeNamedViewsUnderTheLayer) {
  SetImages("sources/mask_64x64.png", "sources/glyphs_22.png");
  TableData::HighlightClass = std::make_shared<engine::Texture2D>(9, 9);
  TableData::ShadowBitmapClass = std::make_shared<engine::Texture2D>(20, 20);
  TableData::BallLayer = engine::GameObject::Create("BallLayer");
  TableData::ScaleX = 0.01;
  TableData::ScaleY = 0.02;
  TableData table;
  table.InitBalls();
  // 16 balls with a ball, a shadow and a highlight view each make 16 * 3 = 48 children.
  EXPECT_EQ(TableData::BallLayer->transform()->childCount(), 48);
  for (const auto& ball : *table.AllBallArr()) {
    const auto& visual = ball->visualBall;
    ASSERT_NE(visual, nullptr);
    const std::string n = std::to_string(ball->number);
    EXPECT_EQ(visual->view->GetName(), "ball" + n);
    EXPECT_EQ(visual->shadowView->GetName(), "ballShadow" + n);
    EXPECT_EQ(visual->hightLightView->GetName(), "ballHightLight" + n);
    EXPECT_EQ(visual->view->transform()->parentPtr(), TableData::BallLayer->transform().get());
    EXPECT_EQ(visual->shadowView->transform()->localScale(), engine::Vector3(1.4f, 1.4f, 1.4f));
    EXPECT_EQ(visual->logicalBall.lock(), ball);
    // The painted texture is 23 pixels wide although the mask is 64; the mask's own width stays
    // available in _sourceWidth.
    EXPECT_EQ(visual->texture2D->width(), 23);
    EXPECT_EQ(visual->_sourceWidth, 64);
    const auto sprite = visual->view->GetComponent<engine::SpriteRenderer>()->sprite();
    EXPECT_EQ(sprite->texture(), visual->texture2D);
    EXPECT_EQ(sprite->pixelsPerUnit(), 100.0f);
    EXPECT_EQ(visual->shadowView->GetComponent<engine::SpriteRenderer>()->sprite()->texture(),
              TableData::ShadowBitmapClass);
    EXPECT_EQ(visual->texture2D->uploadedPixels(), *visual->_ballRender) << "painted and uploaded once";
    EXPECT_EQ(visual->view->transform()->localPosition().z, -0.5f);
  }
  // Ball types cap at 14: balls 14 and 15 look the same.
  EXPECT_EQ(*(*table.AllBallArr())[14]->visualBall->_ballData, *(*table.AllBallArr())[15]->visualBall->_ballData);
}

// The count has to be lowered before InitBalls, which builds as many balls as BALL_COUNT says.
// Index 1 is then the last valid ball.
TEST_F(InitBallsTest, RenderFollowsTheBallAndItsTurn) {
  SetImages("sources/mask_64x64.png", "sources/glyphs_22.png");
  TableData::ScaleX = 0.01;
  TableData::ScaleY = 0.01;
  Billiards::BallEngineConfig::BALL_COUNT = 2;
  TableData table;
  table.InitBalls();
  auto& ball = *(*table.AllBallArr())[1];
  // Both baselines are taken after InitBalls, because it has already painted and uploaded the
  // texture once.
  const auto before = ball.visualBall->texture2D->uploadedPixels();
  const auto uploads = ball.visualBall->texture2D->uploadCount();
  ball.position->x = 100;
  ball.position->y = -50;
  ball.rotation->RotationMatrix(Billiards::Number3D(0, 1, 0), 0.7);
  // Changing position and rotation does not redraw anything by itself; this call applies both. The
  // view moves to 100 * 0.01 = 1.0 and -50 * 0.01 = -0.5, and the turn is repainted with exactly
  // one more upload.
  ball.UpdateVisualBall();
  EXPECT_EQ(ball.visualBall->view->transform()->localPosition().x, 1.0f);
  EXPECT_EQ(ball.visualBall->view->transform()->localPosition().y, -0.5f);
  EXPECT_EQ(ball.visualBall->texture2D->uploadCount(), uploads + 1);
  EXPECT_NE(ball.visualBall->texture2D->uploadedPixels(), before);
}

// With neither image the balls stay headless, but a mask without the glyph strip is an error:
// InitBalls throws instead of leaving the numbers out.
TEST_F(InitBallsTest, NumberedBallsNeedTheGlyphStrip) {
  TableData::BallData_BallMaskTextureClass = LoadPng(DataPath("sources/mask_64x64.png"));
  TableData table;
  EXPECT_THROW(table.InitBalls(), std::invalid_argument);
}

}  // namespace
}  // namespace render_test
