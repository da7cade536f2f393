// orv-sim's render subcommand and --frames, run as a process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render_fixture.h"
#include "run_process.h"
#include "test_support.h"

namespace render_test {
namespace {

using orv::test::ReadFile;
using orv::test::RunProcess;
using orv::test::TempDir;

const std::string kSim = ORV_SIM_BINARY;

// The committed PNG is the painter's output as first built; every build
// (release and the sanitizer build alike) must write the same bytes.
TEST(RenderCliTest, PaintedBallMatchesTheGoldenFileByteForByte) {
  TempDir dir;
  const auto out = dir / "ball.png";
  const auto r = RunProcess(kSim, {"render", DataPath("cli/ball09_turned.json").string(), "--out", out.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(ReadFile(out) == ReadFile(DataPath("cli/ball09_turned.png"))) << "the painted ball changed";
  const auto image = LoadPng(out);
  EXPECT_EQ(image->width(), 23);
  EXPECT_EQ(image->height(), 23);
}

TEST(RenderCliTest, BadImagesGiveOneLineNamingTheFile) {
  struct Case {
    const char* file;
    const char* named;
    const char* says;
  };
  for (const Case& c : {Case{"bad_glyphs.json", "coord_67x67.png", "does not fit the mask"},
                        Case{"not_png.json", "ball09_turned.json", "not a PNG file"},
                        Case{"missing_image.json", "no_such_mask.png", "cannot read"},
                        Case{"short_strip.json", "glyphs_22.png", "holds 15 glyph cells"}}) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    const auto out = dir / "ball.png";
    const auto r = RunProcess(kSim, {"render", DataPath(std::string("cli/") + c.file).string(), "--out", out.string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(RenderCliTest, MalformedCaseIsBadInput) {
  TempDir dir;
  orv::test::WriteFile(dir / "case.json", R"({"mask": "m.png", "glyphs": "g.png", "rotation": [1, 2]})");
  const auto r = RunProcess(kSim, {"render", (dir / "case.json").string(), "--out", (dir / "o.png").string()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("rotation"), std::string::npos) << r.err;
}

TEST(RenderCliTest, FramesDrawTheTableAfterEveryCall) {
  TempDir dir;
  const auto frames = dir / "frames";
  const auto r = RunProcess(kSim, {DataPath("cli/two_balls.json").string(), "--trace", "--frames", frames.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"trace\""), std::string::npos) << "the shot's own output stays";
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(frames)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"frame_00000.png", "frame_00001.png", "frame_00002.png", "frame_00003.png"}));
  // One pixel per table unit, y up: ball 1 rests at (100, 50), drawn at
  // column 450 + 100, stored row 250 + 50. Seven pixels right of its centre,
  // outside the number's disc, it shows its colour 0xFFC600, lit.
  const auto frame = LoadPng(frames / "frame_00000.png");
  ASSERT_EQ(frame->width(), 900);
  ASSERT_EQ(frame->height(), 500);
  const auto centre = frame->GetPixel32(557, 300);
  EXPECT_GT(centre.r, 200);
  EXPECT_GT(centre.g, 150);
  EXPECT_LT(centre.b, 80);
  // The cue ball moved between the first and the last frame.
  EXPECT_NE(LoadPng(frames / "frame_00000.png")->GetPixels32(), LoadPng(frames / "frame_00003.png")->GetPixels32());
}

TEST(RenderCliTest, UnwritableFrameFolderIsBadInput) {
  TempDir dir;
  orv::test::WriteFile(dir / "file", "x");
  const auto r = RunProcess(kSim, {DataPath("cli/two_balls.json").string(), "--frames", (dir / "file").string()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace render_test
