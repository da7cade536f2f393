// The demo drawn both ways: its balls repainted in software, and drawn by the
// ball shader through BilliardsRenderProxy (--ball-shader). The frames of the
// two runs are compared pixel by pixel.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/texture2d.h"
#include "run_process.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using engine::Color32;

constexpr int kFrames = 40;

std::vector<Color32> Frame(const fs::path& folder, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%05d.png", frame);
  const std::string png = orv::test::ReadFile(folder / name);
  engine::Texture2D texture(1, 1);
  std::string error;
  EXPECT_TRUE(texture.LoadImage(std::vector<std::uint8_t>(png.begin(), png.end()), &error)) << name << ": " << error;
  return texture.GetPixels32();
}

class ShaderFramesTest : public ::testing::Test {
 protected:
  orv::test::ProcessResult Play(const std::string& shots, const std::vector<std::string>& extra) {
    std::vector<std::string> args{"60",
                                  ORV_PLAYER_EXE,
                                  "--package",
                                  ORV_DEMO_DIR "/package",
                                  "--platform",
                                  "linux",
                                  "--data",
                                  (dir_ / "data").string(),
                                  "--cache",
                                  (dir_ / "cache").string(),
                                  "--frames",
                                  std::to_string(kFrames),
                                  "--shots",
                                  (dir_ / shots).string(),
                                  "--shot-width",
                                  "450",
                                  "--shot-height",
                                  "250",
                                  "-v"};
    args.insert(args.end(), extra.begin(), extra.end());
    return orv::test::RunProcess("timeout", args);
  }
  orv::test::TempDir dir_{"orv-shader-frames"};
};

TEST_F(ShaderFramesTest, TheDemoLooksTheSameDrawnByTheShader) {
  const auto software = Play("software", {});
  ASSERT_EQ(software.exitCode, 0) << software.err;
  const auto shader = Play("shader", {"--ball-shader"});
  ASSERT_EQ(shader.exitCode, 0) << shader.err;
  EXPECT_NE(shader.err.find("[BreakTable]:the balls are drawn by the ball shader"), std::string::npos) << shader.err;
  EXPECT_EQ(software.err.find("drawn by the ball shader"), std::string::npos);
  EXPECT_EQ(shader.err.find("ERROR"), std::string::npos) << shader.err;

  std::size_t differing = 0, compared = 0;
  for (int frame = 10; frame <= kFrames; frame += 10) {
    const auto a = Frame(dir_ / "software", frame);
    const auto b = Frame(dir_ / "shader", frame);
    ASSERT_EQ(a.size(), b.size());
    compared += a.size();
    for (std::size_t i = 0; i < a.size(); ++i) differing += !(a[i] == b[i]);
  }
  // The shader reads a neighbouring texel in a few pixels in 100000 of a ball
  // (ball_shader_test); on whole frames that stays far below 1 in 10000.
  EXPECT_LT(differing * 10000, compared) << differing << " of " << compared << " pixels differ";
  std::printf("%zu of %zu frame pixels differ between the two ways of drawing\n", differing, compared);
  // The balls roll in both: the frames change.
  EXPECT_NE(Frame(dir_ / "shader", 10), Frame(dir_ / "shader", kFrames));
}

}  // namespace
