// The flat source images of the balls and the pixel helpers: every reference
// case byte for byte, and the examples that pin the conventions.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "billiards/BilliardsTool.h"
#include "billiards/TableData.h"
#include "billiards/render/BallData.h"
#include "render_fixture.h"

namespace render_test {
namespace {

using Billiards::BallData;
using Billiards::BilliardsTool;
using Billiards::TableData;
using engine::Color32;

// Each parameter is the name of one reference case file.
class BallDataReferenceTest : public RenderTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(BallDataReferenceTest, SourceImageMatchesByteForByte) {
  const auto doc = LoadJson(DataPath(GetParam()));
  const auto& in = doc["inputs"];
  // The images must be in place before GetBallData, which takes only the ball number and reads
  // them from TableData.
  SetImages(in["mask"].GetString(), in["glyphs"].GetString());
  const Pixels image = BallData::GetBallData(in["number"].GetInt());
  const auto& expected = doc["expected"];
  // Sizes are compared first, because the difference report below uses the width to locate a
  // pixel.
  ASSERT_EQ(TableData::BallData_BallMaskTextureClass->width(), expected["width"].GetInt());
  ASSERT_EQ(TableData::BallData_BallMaskTextureClass->height(), expected["height"].GetInt());
  const Pixels want = PixelsFromHex(expected["rgba_hex"].GetString());
  EXPECT_TRUE(image == want) << FirstDifference(image, want, expected["width"].GetInt());
}

// Cuts the five characters of ".json", as a dot is not allowed in a test name.
INSTANTIATE_TEST_SUITE_P(Cases, BallDataReferenceTest, ::testing::ValuesIn(CaseFiles("balldata_")),
                         [](const auto& info) { return info.param.substr(0, info.param.size() - 5); });

TEST_F(RenderTest, PixelHelperTableMatches) {
  const auto doc = LoadJson(DataPath("table_pixel_helpers.json"));
  int checked = 0;
  for (const auto& row : doc["rows"].GetArray()) {
    const std::string op = row["op"].GetString();
    const auto& args = row["args"];
    SCOPED_TRACE(op + " row " + std::to_string(checked));
    if (op == "GetPixelIndex") {
      const int x = args[0].GetInt(), y = args[1].GetInt(), w = args[2].GetInt(), h = args[3].GetInt();
      // The same helper exists in two classes, and both must give the stored result.
      EXPECT_EQ(BallData::GetPixelIndex(x, y, w, h), row["result"].GetInt());
      EXPECT_EQ(BilliardsTool::CalcPixelIndex(x, y, w, h), row["result"].GetInt());
    } else if (op == "GetUintColor32") {
      const auto& c = args[0];
      const Color32 color(c[0].GetUint(), c[1].GetUint(), c[2].GetUint(), c[3].GetUint());
      EXPECT_EQ(BallData::GetUintColor32(color), row["result"].GetUint());
      EXPECT_EQ(BilliardsTool::Color32ToUint(color), row["result"].GetUint());
    } else if (op == "GetColor32") {
      // Starts from a value with all channels at 1, so a channel the call fails to write shows up
      // unless 1 is expected.
      Color32 color(1, 1, 1, 1);
      BallData::GetColor32(color, args[0].GetUint());
      const auto& want = row["result"];
      EXPECT_EQ(color, Color32(want[0].GetUint(), want[1].GetUint(), want[2].GetUint(), want[3].GetUint()));
    } else if (op == "SetColor32Array") {
      const auto& fill = args[0];
      // The buffer is filled beforehand and compared in full afterwards, so the row also settles
      // what happens to pixels the call does not write.
      std::vector<Color32> buffer(row["result"].Size(),
                                  Color32(fill[0].GetUint(), fill[1].GetUint(), fill[2].GetUint(), fill[3].GetUint()));
      std::vector<std::uint32_t> table;
      for (const auto& v : args[1].GetArray()) table.push_back(v.GetUint());
      BilliardsTool::SetColor32Array(buffer, table, args[2].GetInt());
      for (std::size_t i = 0; i < buffer.size(); ++i) {
        const auto& want = row["result"][static_cast<rapidjson::SizeType>(i)];
        EXPECT_EQ(buffer[i], Color32(want[0].GetUint(), want[1].GetUint(), want[2].GetUint(), want[3].GetUint()))
            << "pixel " << i;
      }
    } else {
      ADD_FAILURE() << "unknown op";
    }
    ++checked;
  }
  // Guards against a table that lost rows, which would otherwise pass with less checked.
  EXPECT_EQ(checked, 17);
}

TEST_F(RenderTest, SetColor32ArrayRefusesALengthBeyondEitherArray) {
  std::vector<Color32> buffer(2);
  // Each call breaks one limit: here the buffer of 2 is too short for 3, next the table of 1 is
  // too short for 2, and last the length is negative.
  EXPECT_THROW(BilliardsTool::SetColor32Array(buffer, {1, 2, 3}, 3), std::out_of_range);
  EXPECT_THROW(BilliardsTool::SetColor32Array(buffer, {1}, 2), std::out_of_range);
  EXPECT_THROW(BilliardsTool::SetColor32Array(buffer, {1}, -1), std::out_of_range);
}

TEST_F(RenderTest, BallDataFailuresAreOutOfRange) {
  const auto doc = LoadJson(DataPath("table_pixel_helpers.json"));
  for (const auto& row : doc["ball_data_failures"].GetArray()) {
    SCOPED_TRACE(row["why"].GetString());
    TableData::BallData_BallMaskTextureClass = LoadPng(DataPath(row["mask"].GetString()));
    const std::string glyphs = row["glyphs"].GetString();
    // A glyph entry that is not a PNG name stands for a blank 66 x 66 image.
    TableData::BallData_ballNumberClass =
        glyphs.ends_with(".png") ? LoadPng(DataPath(glyphs)) : std::make_shared<engine::Texture2D>(66, 66);
    EXPECT_THROW(BallData::GetBallData(row["number"].GetInt()), std::out_of_range);
  }
}

TEST_F(RenderTest, MissingImagesAreNamed) {
  try {
    // No image has been set at this point, and the error must name the mask.
    BallData::GetBallData(0);
    FAIL() << "no mask";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("BallData_BallMaskTextureClass"), std::string::npos) << e.what();
  }
  TableData::BallData_BallMaskTextureClass = std::make_shared<engine::Texture2D>(8, 8);
  EXPECT_NO_THROW(BallData::GetBallData(0)) << "the cue ball needs no glyphs";
  // The mask is now present, so it is the absent glyph image that makes ball 1 fail.
  EXPECT_THROW(BallData::GetBallData(1), std::invalid_argument);
}

TEST_F(RenderTest, CueBallIsWhiteWithADotOf29Pixels) {
  // The mask is left blank and no glyph image is set, so the dot cannot come from either.
  TableData::BallData_BallMaskTextureClass = std::make_shared<engine::Texture2D>(64, 64);
  const Pixels image = BallData::GetBallData(0);
  int dot = 0;
  long long sum_x = 0, sum_y = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const Color32 p = image[BallData::GetPixelIndex(x, y, 64, 64)];
      if (p == Color32(153, 0, 51, 255)) {
        ++dot, sum_x += x, sum_y += y;
      } else {
        EXPECT_EQ(p, Color32(255, 255, 255, 255)) << x << "," << y;
      }
    }
  EXPECT_EQ(dot, 29);
  // The sums put the mean position at exactly (32, 32), not at the geometric middle of 31.5.
  // Together with the count they fix the dot's size and centre, but not its shape.
  EXPECT_EQ(sum_x, 32 * 29);
  EXPECT_EQ(sum_y, 32 * 29);
}

// A 4 x 4 mask: column 0 covers solids fully (blue 255), column 1 stripes
// fully (green 255), the rest nothing; a glyph strip of 0-pixel ink cells.
class BallColourTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    auto mask = std::make_shared<engine::Texture2D>(4, 4);
    for (int y = 0; y < 4; ++y) {
      mask->SetPixel32(0, y, {0, 0, 255, 255});
      mask->SetPixel32(1, y, {0, 255, 0, 255});
    }
    TableData::BallData_BallMaskTextureClass = mask;
    TableData::BallData_ballNumberClass = std::make_shared<engine::Texture2D>(2, 30);
  }
  // All four mask rows are alike, so one row is enough to represent each column.
  static Color32 At(const Pixels& image, int x) { return image[BallData::GetPixelIndex(x, 3, 4, 4)]; }
};

// Scaling by 255 and shifting right by 8 lowers every channel value from 1 to 255 by one and
// leaves 0 alone: 0xEE is 238, 238 * 255 = 60690, and 60690 >> 8 = 237, or 0xED.
TEST_F(BallColourTest, FullCoverageTurnsAFullChannelInto0xFE) {
  // Ball 1 is 0xFFC600 over 0xEEECD3: covered, 255 -> 254, 0xC6 * 255 >> 8 = 0xC5, 0 -> 0.
  const Pixels one = BallData::GetBallData(1);
  EXPECT_EQ(At(one, 0), Color32(0xFE, 0xC5, 0x00, 255));
  // Uncovered: the base colour with coverage 255 of its own, 0xEE -> 0xED.
  EXPECT_EQ(At(one, 2), Color32((0xEE * 255) >> 8, (0xEC * 255) >> 8, (0xD3 * 255) >> 8, 255));
}

TEST_F(BallColourTest, SolidAndStripedBallsShareAColourButNotTheMaskChannel) {
  const Pixels one = BallData::GetBallData(1);
  const Pixels nine = BallData::GetBallData(9);
  // Ball 1 takes its coverage from the blue column and ball 9 from the green one, so the same
  // colour appears in different columns.
  EXPECT_EQ(At(one, 0), At(nine, 1));
  // Here each ball is looked at in the other's column, where both show the base colour.
  EXPECT_EQ(At(one, 1), At(nine, 0));
  EXPECT_EQ(At(one, 1), At(one, 2)) << "a solid ignores the green byte";
}

TEST_F(BallColourTest, ChangedBackColourIsUsed) {
  // backColor is static and read when the image is made, so it has to be set before the call.
  // Column 3 has no coverage and shows it directly: black stays 0 under the scaling, and alpha is
  // still 255.
  BallData::backColor = 0x000000;
  EXPECT_EQ(At(BallData::GetBallData(4), 3), Color32(0, 0, 0, 255));
}

}  // namespace
}  // namespace render_test
