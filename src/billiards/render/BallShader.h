#pragma once
// The ball shader "Orv/Ball": the compositor runs its program for sprites
// whose material uses it, painting the rolling ball into the sprite's texels
// as VisualBall paints it, in single precision as a graphics device would,
// from the material's parameters:
//   _CopyTex            the ball's flat source image (BallData)
//   _N11 ... _N33       the orientation elements (as the painter uses them)
//   _BallX, _BallY      the sphere centre's offset from the sprite's centre, in
//                       texels (the painter's xOffset and yOffset; 0 centres it)
//   _LightHeight        the brightness at the rim: a point of depth z is
//                       shaded by trunc(z·(255 − L)) + L, so 64 is the painter's
//   _AlphaRadius        (r − 1)², inside which the ball is opaque
// The radius r is (width − 1) / 2 of the sprite's rect. Without a _CopyTex
// the sprite's own texels are drawn.

#include <memory>
#include <string_view>
#include <vector>

#include "engine/color32.h"

namespace engine {
class Material;
class Shader;
}  // namespace engine

namespace Billiards {

class BallShader {
 public:
  static constexpr std::string_view kName = "Orv/Ball";

  // Registers the shader with the engine (once; later calls return it), so
  // shader assets naming it carry its program. Main thread, before such
  // assets load.
  static std::shared_ptr<engine::Shader> Register();

  // The program: paints width × height texels (bottom row first).
  static void Paint(const engine::Material& material, std::vector<engine::Color32>& pixels, int width, int height);
};

}  // namespace Billiards
