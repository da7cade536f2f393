/*
 * Supplies a software sprite program that draws a textured sphere. Register wraps Paint in a
 * lambda that leaves out the sprite renderer, so the material is the sole source of parameters.
 * Paint places each texel inside the radius on the sphere, turns it by the first two matrix rows
 * and reads its colour from the flat source. It keeps nothing between calls.
 */
#include "billiards/render/BallShader.h"

#include <algorithm>
#include <cmath>

#include "billiards/render/BallPainting.h"
#include "engine/material.h"
#include "engine/shader.h"
#include "engine/sprite_renderer.h"

namespace Billiards {

std::shared_ptr<engine::Shader> BallShader::Register() {
  static const std::shared_ptr<engine::Shader> shader = [] {
    auto made = engine::Shader::Create(std::string(kName));
    made->SetSpriteProgram([](const engine::Material& material, const engine::SpriteRenderer&,
                              std::vector<engine::Color32>& pixels, int width,
                              int height) { Paint(material, pixels, width, height); });
    return made;
  }();
  return shader;
}

void BallShader::Paint(const engine::Material& material, std::vector<engine::Color32>& pixels, int width, int height) {
  const auto source = material.GetTexture("_CopyTex");
  if (!source || width <= 0 || height <= 0) return;
  const std::vector<engine::Color32>& src = source->uploadedPixels();
  const int W = source->width();
  const int H = source->height();
  // Both buffers are measured before anything is indexed; on a mismatch the pixels stay as they
  // came.
  if (W <= 0 || H <= 0 || src.size() < static_cast<std::size_t>(W) * H ||
      pixels.size() < static_cast<std::size_t>(width) * height)
    return;

  const float n11 = material.GetFloat("_N11"), n12 = material.GetFloat("_N12"), n13 = material.GetFloat("_N13");
  const float n21 = material.GetFloat("_N21"), n22 = material.GetFloat("_N22"), n23 = material.GetFloat("_N23");
  // Only the sign of this element counts: below zero it mirrors the source column, and zero counts
  // as positive.
  const float sigma = material.GetFloat("_N33") < 0.0f ? -1.0f : 1.0f;
  const float xOffset = material.GetFloat("_BallX");
  const float yOffset = material.GetFloat("_BallY");
  const float rim = std::clamp(material.GetFloat("_LightHeight"), 0.0f, 255.0f);
  const float inner = material.GetFloat("_AlphaRadius");
  // Texel positions run from 0 to width - 1, so this is also their midpoint. Width 65 gives r = 32
  // and r2 = 1024. The height does not enter the radius.
  const float r = static_cast<float>(width - 1) * 0.5f;
  const float r2 = r * r;
  const float alphaParent = 256.0f / (r2 - inner);
  const float hw = static_cast<float>(W / 2);
  const float hh = static_cast<float>(H / 2);
  const int rimLevel = static_cast<int>(rim);

  for (int i = 0; i < height; ++i) {
    const float gy = (static_cast<float>(i) - r) + yOffset;
    engine::Color32* out = pixels.data() + static_cast<std::size_t>(height - 1 - i) * width;
    for (int j = 0; j < width; ++j) {
      const float gx = (static_cast<float>(j) - r) + xOffset;
      const float l = gx * gx + gy * gy;
      // The negated test also makes a NaN distance transparent. For width 1, r2 is 0 and no texel
      // passes, so the divisions by r below are not reached.
      if (!(l < r2)) {
        out[j] = {0, 0, 0, 0};
        continue;
      }
      const float g = gx / r;
      const float h = gy / r;
      const float depthSquared = (1.0f - g * g) - h * h;
      const float z = depthSquared > 0.0f ? std::sqrt(depthSquared) : 0.0f;
      const float u = (g * n11 + h * n12) + z * n13;
      const float v = (g * n21 + h * n22) + z * n23;
      const int column = painting::TruncToIndex((sigma * u) * hw + hw, W - 1);
      const int row = painting::TruncToIndex(v * hh + hh, H - 1);
      const engine::Color32 texel = src[static_cast<std::size_t>(H - 1 - row) * W + column];
      // Because rim was clamped to 0..255, the sum stays in byte range: with rim 64, z = 1 gives
      // 191 + 64 = 255 and z = 0 gives 64.
      const int k = std::min(255, static_cast<int>(z * (255.0f - rim)) + rimLevel);
      // With r2 = 1024 and inner = 961, l = 1000 gives 256 - 39 * 256 / 63, about 97.5, so alpha
      // 97. If inner reaches r2, the first branch takes every painted texel and alphaParent goes
      // unused.
      const std::uint8_t alpha = l <= inner ? 255 : painting::LowByteOfTrunc(256.0f - (l - inner) * alphaParent);
      out[j] = {static_cast<std::uint8_t>((texel.r * k) >> 8), static_cast<std::uint8_t>((texel.g * k) >> 8),
                static_cast<std::uint8_t>((texel.b * k) >> 8), alpha};
    }
  }
}

}  // namespace Billiards
