/*
 * Composes the flat image of one ball in two passes. The mask fixes the image size and, per pixel,
 * how far the ball's colour covers the backing colour; the glyph is then inked over that result,
 * so the second pass reads what the first wrote. The cue ball needs only the mask's size and
 * returns early, without the glyph strip.
 */
#include "billiards/render/BallData.h"

#include <stdexcept>
#include <string>

#include "billiards/TableData.h"
#include "engine/texture2d.h"

namespace Billiards {

std::uint32_t BallData::backColor = 0xEEECD3;
std::array<std::uint32_t, 8> BallData::colors = {0xFFC600, 0x2944B5, 0xDB1313, 0x63116D,
                                                 0xFF6000, 0x414208, 0x650E00, 0x231509};

namespace {

// Colour `over` on `under` with coverage m (0-255): each product is shifted
// down on its own, so the sum never exceeds 255; alpha is opaque.
engine::Color32 Blend(std::uint32_t over, const engine::Color32& under, int m) {
  // The weights add up to 255 but the shift divides by 256, so neither end is exact: p = 255 at m
  // = 255 gives 65025 >> 8 = 254, and at m = 0 a nonzero q comes out one lower.
  const auto channel = [m](std::uint32_t p, std::uint32_t q) {
    return static_cast<std::uint8_t>(((p * m) >> 8) + ((q * (255 - m)) >> 8));
  };
  return {channel((over >> 16) & 0xFF, under.r), channel((over >> 8) & 0xFF, under.g), channel(over & 0xFF, under.b),
          255};
}

engine::Color32 Unpacked(std::uint32_t packed) {
  engine::Color32 c;
  BallData::GetColor32(c, packed);
  return c;
}

const engine::Texture2D& Required(const std::shared_ptr<engine::Texture2D>& image, const char* name) {
  if (!image) throw std::invalid_argument(std::string("BallData: TableData.") + name + " is not set");
  return *image;
}

}  // namespace

std::vector<engine::Color32> BallData::GetBallData(int number) {
  const engine::Texture2D& mask = Required(TableData::BallData_BallMaskTextureClass, "BallData_BallMaskTextureClass");
  const int W = mask.width();
  const int H = mask.height();
  std::vector<engine::Color32> image(static_cast<std::size_t>(W) * H);

  if (number == 0) {
    const int cx = W / 2;
    const int cy = H / 2;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // The dot has radius 3: offset (2, 2) gives 8 and is inside, (3, 1) gives 10 and is
        // outside.
        const bool dot = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= 9;
        image[GetPixelIndex(x, y, W, H)] = dot ? engine::Color32(153, 0, 51, 255) : engine::Color32(255, 255, 255, 255);
      }
    return image;
  }

  const engine::Texture2D& glyphs = Required(TableData::BallData_ballNumberClass, "BallData_ballNumberClass");
  const int colorIndex = (number - 1) % 8;  // negative for a negative number, as the table index then fails
  if (colorIndex < 0) throw std::out_of_range("BallData.GetBallData: no colour for number " + std::to_string(number));
  const std::uint32_t ballColor = colors[static_cast<std::size_t>(colorIndex)];
  const engine::Color32 back = Unpacked(backColor);
  const std::vector<engine::Color32>& coverage = mask.pixels();
  // Balls 1 and 9 both get colour index 0; only the mask channel chosen here tells them apart.
  const bool striped = number > 8;
  for (std::size_t i = 0; i < image.size(); ++i)
    image[i] = Blend(ballColor, back, striped ? coverage[i].g : coverage[i].b);

  const int gw = glyphs.width();
  const int gh = glyphs.height();
  const int c = gw;
  const int off = (W - c) / 2;
  // Multiplied in 64 bits so that a large number cannot overflow before the range check below.
  // With a strip 32 wide, number 9 starts at row 256 and needs a strip at least 288 high.
  const long long firstRow = static_cast<long long>(c) * (number - 1);
  // One offset serves both axes, hence the separate test against H. The test against W also
  // matters when off is 0: W = 10 and c = 11 truncate to off = 0, yet the glyph is too wide.
  if (off < 0 || off + c > W || off + c > H)
    throw std::out_of_range("BallData.GetBallData: a glyph strip " + std::to_string(gw) +
                            " wide does not fit the mask of " + std::to_string(W) + " x " + std::to_string(H));
  if (firstRow + c > gh)
    throw std::out_of_range("BallData.GetBallData: the glyph of number " + std::to_string(number) +
                            " lies outside the strip of " + std::to_string(gw) + " x " + std::to_string(gh));
  const std::vector<engine::Color32>& ink = glyphs.pixels();
  for (int j = 0; j < c; ++j)
    for (int k = 0; k < c; ++k) {
      const int l = ink[GetPixelIndex(k, static_cast<int>(firstRow) + j, gw, gh)].b;
      engine::Color32& pixel = image[GetPixelIndex(off + k, off + j, W, H)];
      pixel = Blend(BLACK, pixel, l);
    }
  return image;
}

}  // namespace Billiards
