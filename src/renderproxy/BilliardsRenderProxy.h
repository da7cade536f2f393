#pragma once
// The shader alternative to the software ball painter: set up once for a
// ball's sprite with a shader asset from a bundle, it then only hands the
// ball's offset and orientation to the sprite's material, and the shader
// draws the ball (Billiards::BallShader for "Orv/Ball"). Main thread.

#include <memory>
#include <optional>
#include <string>

namespace engine {
class GameObject;
class Material;
class Texture2D;
}  // namespace engine

namespace Billiards {

class BilliardsRenderProxy {
 public:
  // Loads the shader asset assetName of the bundle for resourceName through
  // OrvAssetBundleMgr and makes it the shader of __ballView's own sprite
  // material, whose main texture and "_CopyTex" become __srcTexture and whose
  // "_LightHeight" and "_AlphaRadius" get the two values. __hightTexture is
  // not used. A shader that cannot be loaded is logged and the material keeps
  // its shader. Throws std::invalid_argument when __ballView is missing,
  // destroyed or has no sprite renderer.
  void Init(std::shared_ptr<engine::Texture2D> __srcTexture, std::shared_ptr<engine::Texture2D> __hightTexture,
            std::shared_ptr<engine::GameObject> __ballView, float __lightHeight, double __alphaValue,
            const std::string& resourceName, const std::optional<std::string>& assetName);
  // Sets "_BallX", "_BallY", "_N11" … "_N23", "_N33", each narrowed to single
  // precision. Throws std::logic_error before Init.
  void CalcRenderBall(double x, double y, double n11, double n12, double n13, double n21, double n22, double n23,
                      double n33);

  double __alphaValue = 0.0;
  std::shared_ptr<engine::GameObject> __ballView;
  std::shared_ptr<engine::Material> __material;
  std::shared_ptr<engine::Texture2D> __srcTexture;
};

}  // namespace Billiards
