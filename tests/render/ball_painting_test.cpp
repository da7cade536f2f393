// Painting a ball from its orientation: the reference cases byte for byte,
// and relations derived here without the painter's formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "billiards/BilliardsTool.h"
#include "billiards/LogicalBall.h"
#include "billiards/Matrix3D.h"
#include "billiards/Number3D.h"
#include "billiards/TableData.h"
#include "billiards/render/BallData.h"
#include "billiards/render/VisualBall.h"
#include "render_fixture.h"

namespace render_test {
namespace {

using Billiards::BallData;
using Billiards::BilliardsTool;
using Billiards::LogicalBall;
using Billiards::Matrix3D;
using Billiards::TableData;
using Billiards::VisualBall;
using engine::Color32;

Matrix3D Rows(double n11, double n12, double n13, double n21, double n22, double n23, double n31, double n32,
              double n33) {
  Matrix3D m;
  m.n11 = n11, m.n12 = n12, m.n13 = n13, m.n21 = n21, m.n22 = n22, m.n23 = n23, m.n31 = n31, m.n32 = n32, m.n33 = n33;
  return m;
}

Matrix3D FromJson(const rapidjson::Value& r) {
  return Rows(Hex(r["n11"]), Hex(r["n12"]), Hex(r["n13"]), Hex(r["n21"]), Hex(r["n22"]), Hex(r["n23"]), Hex(r["n31"]),
              Hex(r["n32"]), Hex(r["n33"]));
}

std::shared_ptr<LogicalBall> MakeBall(double radius, int type) {
  auto ball = std::make_shared<LogicalBall>(radius);
  ball->type = type;
  return ball;
}

class PaintingTest : public RenderTest {
 protected:
  // A 64 x 64 source whose pixel (x, y from the top) is (4x, 4y, 7, 255),
  // so a painted pixel tells which source pixel it read.
  void UseCoordinateSource(int width = 64, int height = 64) {
    auto mask = std::make_shared<engine::Texture2D>(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        mask->SetPixel32(x, height - 1 - y,
                         {static_cast<std::uint8_t>(4 * x), static_cast<std::uint8_t>(4 * y), 7, 255});
    TableData::BallData_BallMaskTextureClass = mask;
    source = mask->GetPixels32();
    ball = MakeBall(11.0, 0);
    view = std::make_shared<VisualBall>(ball);
  }
  Pixels Paint(const Matrix3D& m, double xOffset = 0.0, double yOffset = 0.0) {
    Pixels target(23 * 23);
    view->RenderBall(source, target, m, xOffset, yOffset);
    return target;
  }
  // Column j, row i from the top of a 23 x 23 image.
  static Color32 At(const Pixels& image, int j, int i) { return image[BallData::GetPixelIndex(j, i, 23, 23)]; }
  static Color32 Shaded(int x, int y, int k) {
    return {static_cast<std::uint8_t>((4 * x * k) >> 8), static_cast<std::uint8_t>((4 * y * k) >> 8),
            static_cast<std::uint8_t>((7 * k) >> 8), 255};
  }

  Pixels source;
  std::shared_ptr<LogicalBall> ball;
  std::shared_ptr<VisualBall> view;
};

class RenderReferenceTest : public PaintingTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(RenderReferenceTest, PaintedBallMatchesByteForByte) {
  const auto doc = LoadJson(DataPath(GetParam()));
  const auto& in = doc["inputs"];
  const auto& src = in["source"];
  const std::string kind = src["kind"].GetString();
  Pixels sourcePixels;
  if (kind == "ball_data") {
    SetImages(src["mask"].GetString(), src["glyphs"].GetString());
    sourcePixels = BallData::GetBallData(src["number"].GetInt());
  } else {
    ASSERT_EQ(kind, "image");
    TableData::BallData_BallMaskTextureClass = LoadPng(DataPath(src["file"].GetString()));
    sourcePixels = TableData::BallData_BallMaskTextureClass->GetPixels32();
  }
  const auto& expected = doc["expected"];
  const Pixels want = PixelsFromHex(expected["rgba_hex"].GetString());
  const int width = expected["width"].GetInt();

  if (std::string(doc["kind"].GetString()) == "calc_render_ball") {
    const auto& a = in["args"];
    engine::Texture2D target(width, expected["height"].GetInt());
    BilliardsTool::CalcRenderBall(sourcePixels, target, a["__srcWidth"].GetInt(), a["__srcHeight"].GetInt(),
                                  a["__ballTexture2DWidth"].GetInt(), a["__ballTexture2DHeight"].GetInt(),
                                  Hex(a["__radius"]), Hex(a["__radiusSquared"]), Hex(a["__alphaValue"]),
                                  Hex(a["__alphaParent"]), Hex(a["n11"]), Hex(a["n12"]), Hex(a["n13"]), Hex(a["n21"]),
                                  Hex(a["n22"]), Hex(a["n23"]), Hex(a["n33"]));
    EXPECT_TRUE(target.uploadedPixels() == want) << FirstDifference(target.uploadedPixels(), want, width);
    return;
  }
  auto logic = MakeBall(Hex(in["radius"]), 0);
  VisualBall visual(logic);
  EXPECT_EQ(visual.texture2D->width(), in["derived"]["S"].GetInt());
  EXPECT_EQ(visual._radiusX2, Hex(in["derived"]["_radiusX2"]));
  EXPECT_EQ(visual._alphaValue, Hex(in["derived"]["_alphaValue"]));
  EXPECT_EQ(visual._alphaParent, Hex(in["derived"]["_alphaParent"]));
  Pixels target(want.size());
  visual.RenderBall(sourcePixels, target, FromJson(in["rotation"]), Hex(in["xOffset"]), Hex(in["yOffset"]));
  EXPECT_TRUE(target == want) << FirstDifference(target, want, width);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderReferenceTest,
                         ::testing::Values("render_coord64_identity.json", "render_m64_n01_identity.json",
                                           "calc_m64_n03_identity.json"),
                         [](const auto& info) { return info.param.substr(0, info.param.size() - 5); });

TEST_F(PaintingTest, IdentityShowsTheSourceCentreAtFullBrightnessInTheMiddle) {
  UseCoordinateSource();
  const Pixels image = Paint(Matrix3D());
  EXPECT_EQ(At(image, 11, 11), Shaded(32, 32, 255));
}

TEST_F(PaintingTest, CornersAreTransparentAndTheOuterRingFades) {
  UseCoordinateSource();
  const Pixels image = Paint(Matrix3D());
  for (int j : {0, 22})
    for (int i : {0, 22}) EXPECT_EQ(At(image, j, i), Color32(0, 0, 0, 0));
  for (int i = 0; i < 23; ++i)
    for (int j = 0; j < 23; ++j) {
      const int l = (j - 11) * (j - 11) + (i - 11) * (i - 11);
      const int alpha = At(image, j, i).a;
      if (l >= 121)
        EXPECT_EQ(alpha, 0);
      else if (l <= 100)
        EXPECT_EQ(alpha, 255);
      // 256 - (l - 100) * 256 / 21, truncated: derived from the distance alone.
      else
        EXPECT_NEAR(alpha, 256.0 - (l - 100) * 256.0 / 21.0, 1.0) << j << "," << i;
    }
}

TEST_F(PaintingTest, HalfTurnAboutTheVerticalTurnsTheImageByHalfATurn) {
  UseCoordinateSource();
  const Pixels turned = Paint(Rows(-1, 0, 0, 0, -1, 0, 0, 0, 1));
  // The centre reads the source centre; a pixel right of the centre reads the source left of it.
  EXPECT_EQ(At(turned, 11, 11), Shaded(32, 32, 255));
  const Pixels plain = Paint(Matrix3D());
  EXPECT_EQ(At(turned, 16, 11).r, At(plain, 6, 11).r);
  EXPECT_EQ(At(turned, 11, 16).g, At(plain, 11, 6).g);
  EXPECT_LT(At(turned, 16, 11).r, At(turned, 11, 11).r);
}

TEST_F(PaintingTest, NegativeN33MirrorsTheHorizontalLookUp) {
  UseCoordinateSource();
  // Half a turn about the table's y axis: u = -g, mirrored back by sigma, so
  // both halves of the ball print the same flat image.
  EXPECT_EQ(Paint(Rows(-1, 0, 0, 0, 1, 0, 0, 0, -1)), Paint(Matrix3D()));
  // The same matrix without the mirror (n33 = +1) reverses the image left to right.
  const Pixels unmirrored = Paint(Rows(-1, 0, 0, 0, 1, 0, 0, 0, 1));
  EXPECT_EQ(At(unmirrored, 16, 11).r, At(Paint(Matrix3D()), 6, 11).r);
}

TEST_F(PaintingTest, ExactQuarterTurnReadsTheLastColumnNotOnePast) {
  UseCoordinateSource();
  // A quarter turn about the table's y axis: the centre's u is exactly 1,
  // which looks up column 64 of 64; the painter reads column 63.
  const Pixels image = Paint(Rows(0, 0, 1, 0, 1, 0, -1, 0, 0));
  EXPECT_EQ(At(image, 11, 11), Shaded(63, 32, 255));
  // And about the x axis the other way: v = 1 looks up row 64, read as row 63.
  const Pixels rows = Paint(Rows(1, 0, 0, 0, 0, 1, 0, -1, 0));
  EXPECT_EQ(At(rows, 11, 11), Shaded(32, 63, 255));
}

TEST_F(PaintingTest, CalcRenderBallClampsTheSameLookUp) {
  UseCoordinateSource();
  engine::Texture2D target(23, 23);
  BilliardsTool::CalcRenderBall(source, target, 64, 64, 23, 23, 11.0, 121.0, 100.0, 256.0 / 21.0, 0, 0, 1, 0, 1, 0, 0);
  const auto& pixels = target.uploadedPixels();
  EXPECT_EQ(pixels[BallData::GetPixelIndex(11, 11, 23, 23)], Shaded(63, 32, 255));
}

TEST_F(PaintingTest, DepthBelowZeroFromFractionalOffsetsCountsAsZero) {
  UseCoordinateSource();
  // At column 22, row 11 these offsets put the point just inside the rim
  // (l < 121) while (1 - g*g) - h*h rounds to -3.6e-17.
  const double xOffset = -0x1.8aa4a02f42000p-10, yOffset = 0x1.74b30cea6d554p-3;
  const double gx = (22 - 11.0) + xOffset, gy = (11 - 11.0) + yOffset;
  ASSERT_LT(gx * gx + gy * gy, 121.0);
  ASSERT_LT((1 - (gx / 11) * (gx / 11)) - (gy / 11) * (gy / 11), 0.0);
  const Pixels image = Paint(Matrix3D(), xOffset, yOffset);
  // Zero depth: the rim's shade 64, looked up at (g, h) itself.
  const int column = static_cast<int>((gx / 11) * 32 + 32), row = static_cast<int>((gy / 11) * 32 + 32);
  const Color32 shaded = Shaded(column, row, 64);
  const Color32 got = At(image, 22, 11);
  EXPECT_EQ(got.r, shaded.r);
  EXPECT_EQ(got.g, shaded.g);
  EXPECT_EQ(got.b, shaded.b);
}

TEST_F(PaintingTest, TheTwoPaintersRoundDifferently) {
  // A source 45 high: hh = 22 is not a power of two. At column 5, row 2 of
  // the identity ball v = -9/11 (rounded); v*22 + 22 rounds up to 4 while
  // (v + 1)*22 stays just below it, so the two painters read rows 4 and 3.
  UseCoordinateSource(61, 45);
  const Pixels painted = Paint(Matrix3D());
  engine::Texture2D target(23, 23);
  BilliardsTool::CalcRenderBall(source, target, 61, 45, 23, 23, 11.0, 121.0, 100.0, 256.0 / 21.0, 1, 0, 0, 0, 1, 0, 1);
  const Pixels calculated = target.uploadedPixels();
  const double v = (2 - 11.0) / 11.0;
  ASSERT_EQ(static_cast<int>(v * 22 + 22), 4);
  ASSERT_EQ(static_cast<int>((v + 1) * 22), 3);
  // Shade 98 at that pixel in both: trunc(z*191) + 64 with z = sqrt(4/121).
  ASSERT_EQ(static_cast<int>(std::sqrt((1 - (6 / 11.0) * (6 / 11.0)) - (9 / 11.0) * (9 / 11.0)) * 191) + 64, 98);
  EXPECT_EQ(At(painted, 5, 2).g, (4 * 4 * 98) >> 8);
  EXPECT_EQ(At(calculated, 5, 2).g, (4 * 3 * 98) >> 8);
  EXPECT_EQ(At(painted, 5, 2).r, At(calculated, 5, 2).r);
  int differing = 0;
  for (std::size_t i = 0; i < painted.size(); ++i) differing += !(painted[i] == calculated[i]);
  EXPECT_GT(differing, 1);
  EXPECT_LT(differing, 40) << "the same ball, drawn twice";
}

TEST_F(PaintingTest, CalcRenderBallRefusesSizesBeyondItsArrays) {
  UseCoordinateSource();
  engine::Texture2D small(10, 10);
  EXPECT_THROW(BilliardsTool::CalcRenderBall(source, small, 64, 64, 23, 23, 11, 121, 100, 1, 1, 0, 0, 0, 1, 0, 1),
               std::out_of_range);
  engine::Texture2D target(23, 23);
  EXPECT_THROW(BilliardsTool::CalcRenderBall(source, target, 65, 64, 23, 23, 11, 121, 100, 1, 1, 0, 0, 0, 1, 0, 1),
               std::out_of_range);
}

TEST_F(PaintingTest, NonFiniteOrientationPaintsWithoutReadingOutside) {
  UseCoordinateSource();
  const double nan = std::nan("");
  const Pixels image = Paint(Rows(nan, 1e300, -1e300, nan, nan, 1e300, 0, 0, nan));
  EXPECT_EQ(image.size(), 23u * 23u);
  EXPECT_EQ(At(image, 0, 0), Color32(0, 0, 0, 0));
}

}  // namespace
}  // namespace render_test
