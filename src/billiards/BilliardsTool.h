#pragma once
// Helpers the scripts call: the deterministic random stream, and the ball
// painter as a stateless operation with its small pixel helpers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/color32.h"

namespace engine {
class Texture2D;
}  // namespace engine

namespace Billiards {

class BilliardsTool {
 public:
  // The next value of the process-wide stream (Rand::Lrand48).
  static std::int32_t Random();
  // Seeds the stream (Rand::Srand48): the same seed gives the same sequence everywhere.
  static void Srand(std::int32_t seed);

  // Paints a ball image of the given size from a source image and seven
  // orientation elements into targetTexture, then uploads it. The same
  // painting as VisualBall's, with its own rounding: look-up and shade round
  // differently, so the pixels differ. Source reads are clamped to the last
  // column and row; a depth whose square-root argument rounds below zero
  // counts as zero. Throws std::out_of_range when the sizes do not fit the
  // source or the texture.
  static void CalcRenderBall(const std::vector<engine::Color32>& srcColor32Buffer, engine::Texture2D& targetTexture,
                             int __srcWidth, int __srcHeight, int __ballTexture2DWidth, int __ballTexture2DHeight,
                             double __radius, double __radiusSquared, double __alphaValue, double __alphaParent,
                             double n11, double n12, double n13, double n21, double n22, double n23, double n33);
  // Pixel i of buffer <- packed colour color32Table[i] unpacked, for i < len.
  // Throws std::out_of_range when either array is shorter than len.
  static void SetColor32Array(std::vector<engine::Color32>& buffer, const std::vector<std::uint32_t>& color32Table,
                              std::int32_t len);
  static std::uint32_t Color32ToUint(const engine::Color32& color32);
  static std::int32_t CalcPixelIndex(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
  // Writes the texture as PNG to path, replacing the file; false (with a log
  // line) when it cannot be written.
  static bool SaveToPNG(const std::string& path, const engine::Texture2D& texture);
};

}  // namespace Billiards
