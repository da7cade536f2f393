// What scripts reach of the ball renderer, through the real binding layer.
#include <gtest/gtest.h>

#include "billiards/TableData.h"
#include "binding/lua_env.h"
#include "binding/lua_error.h"
#include "binding/lua_ref.h"
#include "exposure/GameGenConfig.h"
#include "render_fixture.h"
#include "test_support.h"

namespace render_test {
namespace {

class RenderLuaTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    env = binding::LuaEnv::Create();
    GameGenConfig::SetUpEnvironment(env);
  }
  void TearDown() override {
    // Drops the environment before the base fixture resets the settings and the engine, the
    // reverse of the order in SetUp.
    env.reset();
    RenderTest::TearDown();
  }
  // Runs the code and converts its first result, so the code must return a value. Globals set by
  // earlier chunks stay visible, because one environment serves the whole test.
  template <class T>
  T Eval(const std::string& code) {
    return env->DoString(code, "=test").at(0).As<T>();
  }
  std::shared_ptr<binding::LuaEnv> env;
};

TEST_F(RenderLuaTest, ViewSettingsAreClassWideFields) {
  // The value ResetViewSettings assigns in C++, read back through the binding.
  EXPECT_FLOAT_EQ(Eval<float>("return Billiards.TableData.Shadow_Layer"), -0.2f);
  env->DoString("Billiards.TableData.ScaleX = 0.01; Billiards.TableData.ScaleY = 0.02", "=test");
  EXPECT_EQ(Billiards::TableData::ScaleX, 0.01);
  env->DoString("Billiards.TableData.BallData_BallMaskTextureClass = Engine.Texture2D(64, 32)", "=test");
  // Stops the test on null, before the next line dereferences the texture.
  ASSERT_NE(Billiards::TableData::BallData_BallMaskTextureClass, nullptr);
  EXPECT_EQ(Billiards::TableData::BallData_BallMaskTextureClass->height(), 32);
}

TEST_F(RenderLuaTest, TexturesCrossWithTheirPixels) {
  env->DoString(R"(
    tex = Engine.Texture2D(2, 2)
    local pixels = tex:GetPixels32()
    pixels[1] = Engine.Color32(1, 2, 3, 4)
    tex:SetPixels32(pixels)
    tex:Apply(false)
  )",
                "=test");
  // The script's pixels[1] is column 1 of row 0, so the array counts from zero, unlike a Lua
  // table.
  EXPECT_EQ(Eval<int>("return tex:GetPixel(1, 0).b"), 3);
  // A PNG signature alone takes 8 bytes, so a longer string holds more than the header.
  EXPECT_GT(Eval<std::string>("return tex:EncodeToPNG()").size(), 8u);
  EXPECT_FALSE(Eval<bool>("return tex:LoadImage('not a png')"));
  // The failed load above left the texture's size as it was.
  EXPECT_EQ(Eval<int>("return tex.width"), 2);
  EXPECT_THROW(env->DoString("Engine.Texture2D(0, 5)", "=test"), binding::LuaError);
}

TEST_F(RenderLuaTest, ColourDataAndPixelHelpers) {
  env->DoString("Billiards.TableData.BallData_BallMaskTextureClass = Engine.Texture2D(64, 64)", "=test");
  // Type 0 needs only the mask; no glyph strip is set in this test.
  EXPECT_EQ(Eval<int>("return Billiards.BallData.GetBallData(0).Count"), 64 * 64);
  // Row 0 is the top of the picture but is stored last: (64 - 1) * 64 + 0 = 4032.
  EXPECT_EQ(Eval<int>("return Billiards.BallData.GetPixelIndex(0, 0, 64, 64)"), 4032);
  // Alpha goes into the highest byte, above red, green and blue.
  EXPECT_EQ(Eval<std::uint32_t>("return Billiards.BilliardsTool.Color32ToUint(Engine.Color32(0x12, 0x34, 0x56, 0x78))"),
            0x78123456u);
  // The colour passed in is filled in place; its alpha is the top byte, 0x80 = 128.
  EXPECT_EQ(Eval<int>("local c = Engine.Color32(); Billiards.BallData.GetColor32(c, 0x80FF0000); return c.a"), 128);
  EXPECT_EQ(Eval<std::uint32_t>("return Billiards.BallData.colors[7]"), 0x231509u);
  // A numbered ball without the glyph strip fails with a script error naming the setting.
  try {
    env->DoString("Billiards.BallData.GetBallData(3)", "=test");
    FAIL() << "no glyph strip";
  } catch (const binding::LuaError& e) {
    EXPECT_NE(std::string(e.what()).find("BallData_ballNumberClass"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace render_test
