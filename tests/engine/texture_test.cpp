/*
 * Checks how textures store, upload, read and write pixels, and how sprites, materials and shaders
 * build on them. Pixels are kept bottom row first while PNG stores the top row first, so loading
 * and encoding both turn the rows. The tests make or read PNGs through libpng directly as well,
 * because a round trip alone would pass if both directions were wrong in the same way. Edits
 * change the texture's own pixels; the uploaded copy follows with Apply or LoadImage.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <stdexcept>

#include "engine/material.h"
#include "engine/sprite.h"
#include "engine/sprite_renderer.h"
#include "engine/texture2d.h"
#include "engine_fixture.h"

namespace orv::test {
namespace {

using engine::Color32;
using engine::Texture2D;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Blue is partly transparent and grey wholly so, yet grey keeps its colour values. Code that
// multiplied colour by alpha, or blanked clear pixels, would fail the comparisons.
constexpr Color32 kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 128}, kGrey{9, 8, 7, 0};
constexpr Color32 kClear{0, 0, 0, 0};

// A PNG written straight through libpng, rows given top first as PNG stores them.
std::vector<std::uint8_t> PngFromTopRows(const std::vector<std::uint8_t>& bytes, int width, int height,
                                         png_uint_32 format) {
  png_image image;
  // libpng expects the struct to be zeroed before the version and the other fields are filled in.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = format;
  png_alloc_size_t size = 0;
  // Without a buffer the call only reports the size needed; the second call then fills a buffer of
  // that size. A row stride of 0 means rows packed without gaps.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, bytes.data(), 0, nullptr));
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, bytes.data(), 0, nullptr));
  // The second call sets size to the bytes really written, so anything beyond them is cut off.
  out.resize(size);
  return out;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // One bit at a time: for a low bit of 1 the term 0 - 1 wraps to all ones and lets the
    // polynomial through, for 0 it blanks it. This is the CRC-32 that PNG chunks carry.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Highest byte first, as PNG stores its integers: 20000 is 0x4E20 and becomes 00 00 4E 20. The
// vector must already reach to at + 3.
void PutBigEndian(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

TEST(TextureTest, PixelsAreStoredBottomRowFirstAndUploadedByApply) {
  Texture2D texture(2, 3);
  EXPECT_THAT(texture.GetPixels32(), ::testing::Each(kClear));
  texture.SetPixel32(0, 0, kRed);    // bottom left
  texture.SetPixel32(1, 2, kGreen);  // top right
  texture.SetPixel32(5, 5, kBlue);   // outside: ignored
  // The index is y * width + x, so (0, 0) is 0 and (1, 2) is 2 * 2 + 1 = 5, the last of six
  // pixels.
  EXPECT_EQ(texture.pixels()[0], kRed);
  EXPECT_EQ(texture.pixels()[5], kGreen);
  // Here -3 becomes column 0 and 99 becomes row 2, whereas writes outside are dropped.
  EXPECT_EQ(texture.GetPixel32(-3, 99), texture.GetPixel32(0, 2)) << "reads clamp to the edge";
  EXPECT_EQ(texture.uploadedPixels()[0], kClear) << "not uploaded yet";
  // Only the difference is checked, so uploads made while the texture was created don't matter.
  const auto uploads = texture.uploadCount();
  texture.Apply(false);
  EXPECT_EQ(texture.uploadedPixels()[0], kRed);
  EXPECT_EQ(texture.uploadCount(), uploads + 1);
}

TEST(TextureTest, SizesAndPixelCountsAreChecked) {
  EXPECT_THROW(Texture2D(0, 4), std::invalid_argument);
  EXPECT_THROW(Texture2D(4, Texture2D::kMaxSize + 1), std::invalid_argument);
  Texture2D texture(2, 2);
  std::vector<Color32> three(3);
  // Caught by hand because EXPECT_THROW can't compare the message. FAIL covers the case where
  // nothing is thrown.
  try {
    texture.SetPixels32(three);
    FAIL() << "a wrong pixel count must throw";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "SetPixels32 pixels[3] error[the texture has 2 x 2 = 4 pixels]");
  }
  // A bad size gives false here, where the constructor throws.
  EXPECT_FALSE(texture.Reinitialize(-1, 2));
  EXPECT_TRUE(texture.Reinitialize(3, 1));
  EXPECT_EQ(texture.pixels().size(), 3u);
}

TEST(TextureTest, LoadImageTurnsPngRowsBottomFirst) {
  // Top row red, green; bottom row blue, grey (alpha kept as stored).
  const std::vector<std::uint8_t> top_first = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 9, 8, 7, 0};
  // Deliberately not the size of the image: LoadImage takes width and height from the PNG.
  Texture2D texture(1, 1);
  std::string error;
  ASSERT_TRUE(texture.LoadImage(PngFromTopRows(top_first, 2, 2, PNG_FORMAT_RGBA), &error)) << error;
  EXPECT_EQ(texture.width(), 2);
  EXPECT_EQ(texture.height(), 2);
  // The rows change places while the order inside each row stays: blue and grey were last in the
  // file and now come first.
  EXPECT_THAT(texture.GetPixels32(), ElementsAre(kBlue, kGrey, kRed, kGreen));
  EXPECT_THAT(texture.uploadedPixels(), ElementsAre(kBlue, kGrey, kRed, kGreen)) << "LoadImage uploads";
}

TEST(TextureTest, EncodeToPngWritesTheTopRowFirstAndRoundTrips) {
  Texture2D texture(2, 2);
  texture.SetPixels32(std::vector<Color32>{kBlue, kGrey, kRed, kGreen});
  const auto png = texture.EncodeToPNG();

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  // Set between the two calls, because begin fills in the file's own format, and both
  // PNG_IMAGE_SIZE and the finishing read go by this field.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> top_first(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, top_first.data(), 0, nullptr));
  // The top left pixel. Red is index 2 of the array set above, the start of the upper row, so it
  // must open the PNG's data.
  EXPECT_THAT(std::vector<std::uint8_t>(top_first.begin(), top_first.begin() + 4), ElementsAre(255, 0, 0, 255));

  Texture2D back(1, 1);
  ASSERT_TRUE(back.LoadImage(png));
  EXPECT_EQ(back.GetPixels32(), texture.GetPixels32());
}

TEST(TextureTest, GreyAndOpaquePngsComeOutAsRgba) {
  Texture2D texture(1, 1);
  // A grey value is copied to all three colour channels, and an image without alpha becomes
  // opaque.
  ASSERT_TRUE(texture.LoadImage(PngFromTopRows({10, 200}, 2, 1, PNG_FORMAT_GRAY)));
  EXPECT_THAT(texture.GetPixels32(), ElementsAre(Color32(10, 10, 10, 255), Color32(200, 200, 200, 255)));
  ASSERT_TRUE(texture.LoadImage(PngFromTopRows({1, 2, 3}, 1, 1, PNG_FORMAT_RGB)));
  EXPECT_THAT(texture.GetPixels32(), ElementsAre(Color32(1, 2, 3, 255)));
}

TEST(TextureTest, BadPngDataIsRefusedWithAReasonAndLeavesTheTexture) {
  Texture2D source(4, 4);
  source.SetPixel32(1, 1, kRed);
  const auto good = source.EncodeToPNG();

  // The signature takes 8 bytes and the IHDR chunk 25, so 40 bytes stop 7 bytes into the next
  // chunk's header.
  auto truncated = std::vector<std::uint8_t>(good.begin(), good.begin() + 40);
  auto corrupt = good;
  // The start of the file and its last 12 bytes, the size of the closing IEND chunk, stay as they
  // are, so the signature and the image header still read correctly.
  for (std::size_t i = 45; i < corrupt.size() - 12; ++i) corrupt[i] ^= 0x5A;
  // IHDR (bytes 16..28) claims 20000 pixels across; its CRC is made valid again.
  auto huge = good;
  // The width starts at byte 16, after 8 bytes of signature, 4 of chunk length and 4 of chunk
  // type.
  PutBigEndian(huge, 16, 20000);
  // The checksum covers type and data, 4 + 13 = 17 bytes from byte 12, and is stored right behind
  // them at 29. With the old value the file could be refused as damaged before its size was looked
  // at.
  PutBigEndian(huge, 29, Crc32(huge.data() + 12, 17));

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "not a PNG file"},
      {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "not a PNG file"},
      {"truncated", truncated, "PNG data ends early"},
      {"corrupt", corrupt, ""},
      {"huge", huge, "image of 20000 x 4 pixels is larger than 16384 x 16384"},
  };
  for (const auto& c : cases) {
    // Neither the 3 x 1 size nor the green pixel comes from the source image, so a load that
    // changed the texture before failing would show.
    Texture2D texture(3, 1);
    texture.SetPixel32(0, 0, kGreen);
    std::string error;
    EXPECT_FALSE(texture.LoadImage(c.bytes, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_THAT(error, HasSubstr(c.reason)) << c.name;
    EXPECT_EQ(texture.width(), 3) << c.name;
    EXPECT_EQ(texture.GetPixel32(0, 0), kGreen) << c.name;
  }
}

class SpriteMaterialTest : public EngineTest {};

TEST_F(SpriteMaterialTest, SpriteRectsMustLieInsideTheirTexture) {
  auto texture = std::make_shared<Texture2D>(8, 4);
  auto sprite = engine::Sprite::Create(texture, {2, 0, 4, 4}, {0.5f, 0.25f});
  EXPECT_EQ(sprite->pixelsPerUnit(), 100.0f);
  // The pivot is given as a fraction of the rect and kept in pixels: 0.5 * 4 = 2 and 0.25 * 4 = 1.
  // Divided by 100 pixels per unit, the bounds start at -0.02, -0.01 and are 0.04 on each side.
  EXPECT_EQ(sprite->pivot(), engine::Vector2(2, 1));
  EXPECT_EQ(sprite->localBounds(), engine::Rect(-0.02f, -0.01f, 0.04f, 0.04f));
  // The right edge would be 6 + 4 = 10 in a texture 8 wide. The next lines refuse an empty rect, a
  // scale of zero and a missing texture.
  EXPECT_THROW(engine::Sprite::Create(texture, {6, 0, 4, 4}, {0, 0}), std::invalid_argument);
  EXPECT_THROW(engine::Sprite::Create(texture, {0, 0, 0, 4}, {0, 0}), std::invalid_argument);
  EXPECT_THROW(engine::Sprite::Create(texture, {0, 0, 1, 1}, {0, 0}, 0.0f), std::invalid_argument);
  EXPECT_THROW(engine::Sprite::Create(nullptr, {0, 0, 1, 1}, {0, 0}), std::invalid_argument);
}

TEST_F(SpriteMaterialTest, RenderersShareTheDefaultMaterialUntilOneAsksForItsOwn) {
  auto first = engine::GameObject::Create("a")->AddComponent<engine::SpriteRenderer>();
  auto second = engine::GameObject::Create("b")->AddComponent<engine::SpriteRenderer>();
  EXPECT_EQ(first->sharedMaterial(), second->sharedMaterial());
  EXPECT_EQ(first->sharedMaterial()->shader(), engine::Shader::Find("Sprites/Default"));

  // The first call gives this renderer its own copy and later calls return the same one. Changes
  // through sharedMaterial would reach both renderers.
  auto own = first->material();
  EXPECT_NE(own, second->sharedMaterial());
  EXPECT_EQ(first->material(), own) << "copied once";
  own->SetFloat("_BallX", 0.25f);
  own->SetTexture("_CopyTex", std::make_shared<Texture2D>(1, 1));
  // What was set on the copy stays there: the shared material still reads 0 and has no _CopyTex.
  // The shader itself isn't copied, both refer to the same one.
  EXPECT_EQ(second->sharedMaterial()->GetFloat("_BallX"), 0.0f);
  EXPECT_FALSE(second->sharedMaterial()->HasProperty("_CopyTex"));
  EXPECT_EQ(own->shader(), second->sharedMaterial()->shader());
  EXPECT_EQ(own->GetColor("_Tint"), engine::Color::white());
}

TEST_F(SpriteMaterialTest, ShadersAreFoundByNameWhileAlive) {
  EXPECT_EQ(engine::Shader::Find("Orbit/Ball"), nullptr);
  auto shader = engine::Shader::Create("Orbit/Ball");
  EXPECT_EQ(engine::Shader::Find("Orbit/Ball"), shader);
  engine::Material material(shader);
  material.SetMainTexture(std::make_shared<Texture2D>(2, 2));
  // The main texture is stored as the ordinary property _MainTex, so either way of reading it
  // gives the same object.
  EXPECT_EQ(material.GetTexture("_MainTex"), material.mainTexture());
  EXPECT_EQ(material.Clone()->GetName(), "Orbit/Ball (Instance)");
  // The local pointer still holds the shader here, so the lookup has to drop it on destruction and
  // not only when the last reference goes.
  shader->DestroyImmediate();
  EXPECT_EQ(engine::Shader::Find("Orbit/Ball"), nullptr);
  shader.reset();
  EXPECT_EQ(engine::Shader::Find("Orbit/Ball"), nullptr);
}

}  // namespace
}  // namespace orv::test
