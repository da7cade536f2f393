// The frame writer: PNG files written on its own thread that read back as
// the pixels handed over, and the first failure kept.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/frame_writer.h"
#include "engine/texture2d.h"
#include "test_support.h"

namespace orv::test {
namespace {

using engine::Color32;

// The seed goes into red, green and blue, so two frames with different seeds differ in content and
// a mixed-up frame is noticed. The casts keep the low eight bits: at index 40 with seed 3, red is
// 283 and wraps to 27. Odd pixels are opaque, while even ones take their index as alpha.
std::vector<Color32> Pattern(int width, int height, int seed) {
  // Casting the width first makes the multiplication run in size_t rather than int.
  std::vector<Color32> pixels(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = {static_cast<std::uint8_t>(i * 7 + seed), static_cast<std::uint8_t>(i / 3 + seed),
                 static_cast<std::uint8_t>(seed * 11), static_cast<std::uint8_t>(i % 2 ? 255 : i % 256)};
  return pixels;
}

std::vector<Color32> ReadBack(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  engine::Texture2D texture(1, 1);
  std::string error;
  EXPECT_TRUE(texture.LoadImage(bytes, &error)) << path << ": " << error;
  return texture.GetPixels32();
}

TEST(FrameWriterTest, FramesReadBackAsThePixelsHandedOverBottomRowFirst) {
  TempDir dir;
  {
    // Six frames pass through a queue limited to two, and six are expected on disk, so a full
    // queue must not lose a frame.
    engine::FrameWriter writer({.compression_level = 1, .max_queued = 2});
    for (int k = 0; k < 6; ++k)
      writer.Write((dir / ("f" + std::to_string(k) + ".png")).string(), Pattern(37, 23, k), 37, 23);
    // Files and counters are read after Finish, because the writing happens on another thread.
    writer.Finish();
    EXPECT_EQ(writer.written(), 6u);
    EXPECT_FALSE(writer.error());
  }
  for (int k = 0; k < 6; ++k) EXPECT_EQ(ReadBack(dir / ("f" + std::to_string(k) + ".png")), Pattern(37, 23, k)) << k;
}

TEST(FrameWriterTest, TheFirstFailureIsKeptAndLaterFramesAreDropped) {
  TempDir dir;
  engine::FrameWriter writer;
  writer.Write((dir / "missing" / "a.png").string(), Pattern(4, 4, 1), 4, 4);
  // Finishing here settles the first failure before the second frame is handed over, so b.png is
  // refused because of a.png and not through timing.
  writer.Finish();
  writer.Write((dir / "b.png").string(), Pattern(4, 4, 2), 4, 4);
  writer.Finish();
  ASSERT_TRUE(writer.error());
  EXPECT_EQ(*writer.error(), "cannot write [" + (dir / "missing" / "a.png").string() + "]: No such file or directory");
  EXPECT_EQ(writer.written(), 0u);
  EXPECT_FALSE(std::filesystem::exists(dir / "b.png"));
  EXPECT_TRUE(engine::WritePngFile((dir / "c.png").string(), Pattern(4, 4, 1), 4, 5, 1));  // 16 pixels are not 4 × 5
}

}  // namespace
}  // namespace orv::test
