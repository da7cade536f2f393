// The ball painter's operations of BilliardsTool.
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/DurableFile.h"
#include "base/OrvLogHelper.h"
#include "billiards/BilliardsTool.h"
#include "billiards/render/BallData.h"
#include "billiards/render/BallPainting.h"
#include "engine/texture2d.h"

namespace Billiards {
namespace {

constexpr std::string_view TAG = "BilliardsTool";

// Each side is widened before the product, so the multiplication is not done in int. A zero side
// gives 0, which the caller refuses for the source but accepts for the target.
std::size_t Area(int width, int height, const char* what) {
  if (width < 0 || height < 0)
    throw std::out_of_range(std::string("BilliardsTool.CalcRenderBall: negative ") + what + " size");
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

}  // namespace

// Paints the ball in double precision: a target pixel inside the radius is placed on the unit
// sphere, turned by the first two matrix rows, coloured from the flat source and shaded by its
// depth. The radius, its square and the alpha parameters come ready-made and must agree, since
// none is derived from another here. Packed pixels gather in a table first, so a size error thrown
// on the way leaves the texture's pixels unchanged.
void BilliardsTool::CalcRenderBall(const std::vector<engine::Color32>& srcColor32Buffer,
                                   engine::Texture2D& targetTexture, int __srcWidth, int __srcHeight,
                                   int __ballTexture2DWidth, int __ballTexture2DHeight, double __radius,
                                   double __radiusSquared, double __alphaValue, double __alphaParent, double n11,
                                   double n12, double n13, double n21, double n22, double n23, double n33) {
  const int W = __srcWidth;
  const int H = __srcHeight;
  const int columns = __ballTexture2DWidth;
  const int rows = __ballTexture2DHeight;
  const std::size_t sourceSize = Area(W, H, "source");
  if (sourceSize == 0 || srcColor32Buffer.size() < sourceSize)
    throw std::out_of_range("BilliardsTool.CalcRenderBall: the source holds " +
                            std::to_string(srcColor32Buffer.size()) + " pixels, not " + std::to_string(W) + " x " +
                            std::to_string(H));
  const std::size_t targetSize = Area(columns, rows, "texture");

  const double r = __radius;
  // A negative n33 mirrors the column: with W = 64 and u = 0.5 the column is 48, or 16 when
  // mirrored.
  const double sigma = n33 < 0.0 ? -1.0 : 1.0;
  const double hw = static_cast<double>(W / 2);
  const double hh = static_cast<double>(H / 2);
  std::vector<std::uint32_t> table(targetSize);
  for (int i = 0; i < rows; ++i) {
    const double gy = static_cast<double>(i) - r;
    // i counts rows from the top, while storage begins with the bottom row, so i = 0 writes the
    // last stored row.
    std::uint32_t* out = table.data() + static_cast<std::size_t>(rows - 1 - i) * columns;
    for (int j = 0; j < columns; ++j) {
      const double gx = static_cast<double>(j) - r;
      const double l = gx * gx + gy * gy;
      if (!(l < __radiusSquared)) {
        out[j] = 0;
        continue;
      }
      const double g = gx / r;
      const double h = gy / r;
      const double z = painting::Depth((1.0 - g * g) - h * h);
      const double u = (h * n12 + g * n11) + z * n13;
      const double v = (h * n22 + g * n21) + z * n23;
      // The sum spans 0 to 2, so u = 1 with W = 64 gives 64, one past the end; the helper limits
      // it to 63.
      const int column = painting::TruncToIndex((sigma * u + 1.0) * hw, W - 1);
      const int row = painting::TruncToIndex((v + 1.0) * hh, H - 1);
      const engine::Color32 source = srcColor32Buffer[static_cast<std::size_t>(H - 1 - row) * W + column];
      // Runs from 64 at the rim to 255 at full depth. For z = 0.5 it is trunc(159.5) = 159, and a
      // channel of 200 becomes 31800 >> 8 = 124. Each shaded channel stays below 256, so the
      // additions into out[j] cannot carry into a neighbour.
      const std::uint32_t k = static_cast<std::uint32_t>(z * 191.0 + 64.0);
      // The low byte wraps instead of clamping: a ramp value of -4 would come out as 252.
      // __alphaParent therefore has to keep the ramp from falling below zero before the edge.
      const std::uint32_t alpha =
          l <= __alphaValue ? 255u : painting::LowByteOfTrunc(256.0 - (l - __alphaValue) * __alphaParent);
      out[j] = (alpha << 24) + (((source.r * k) >> 8) << 16) + (((source.g * k) >> 8) << 8) + ((source.b * k) >> 8);
    }
  }
  // Only the first targetSize pixels are replaced and any further ones keep their value. The rows
  // line up only when the texture is __ballTexture2DWidth wide.
  std::vector<engine::Color32> pixels = targetTexture.GetPixels32();
  SetColor32Array(pixels, table, static_cast<std::int32_t>(targetSize));
  targetTexture.SetPixels32(pixels);
  targetTexture.Apply(false);
}

void BilliardsTool::SetColor32Array(std::vector<engine::Color32>& buffer,
                                    const std::vector<std::uint32_t>& color32Table, std::int32_t len) {
  // Checked before the first write, so a throw leaves the buffer as it was. The sign test comes
  // first because a negative len would turn into a huge size_t.
  if (len < 0 || static_cast<std::size_t>(len) > buffer.size() || static_cast<std::size_t>(len) > color32Table.size())
    throw std::out_of_range("BilliardsTool.SetColor32Array: " + std::to_string(len) +
                            " pixels asked, the buffer holds " + std::to_string(buffer.size()) + " and the table " +
                            std::to_string(color32Table.size()));
  for (std::int32_t i = 0; i < len; ++i) BallData::GetColor32(buffer[i], color32Table[i]);
}

std::uint32_t BilliardsTool::Color32ToUint(const engine::Color32& color32) { return BallData::GetUintColor32(color32); }

std::int32_t BilliardsTool::CalcPixelIndex(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  return BallData::GetPixelIndex(x, y, width, height);
}

// Reports failure by a log entry and false. Encoding fails by exception, writing by a status, so
// the two are handled separately.
bool BilliardsTool::SaveToPNG(const std::string& path, const engine::Texture2D& texture) {
  std::vector<std::uint8_t> png;
  try {
    png = texture.EncodeToPNG();
  } catch (const std::exception& e) {
    OrvLogHelper::LogError(TAG, "SaveToPNG path[" + path + "] error[" + e.what() + "]");
    return false;
  }
  // The length is passed explicitly because PNG data contains zero bytes.
  const orv::FileStatus status =
      orv::WriteFileDurably(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  if (status.failed()) {
    OrvLogHelper::LogError(TAG, "SaveToPNG path[" + path + "] error[" + status.reason() + "]");
    return false;
  }
  return true;
}

}  // namespace Billiards
