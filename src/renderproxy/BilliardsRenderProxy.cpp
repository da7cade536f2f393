/*
 * Binds a ball's sprite material to a bundle shader once, then feeds it numbers for each new ball
 * position. Init must come first: it fetches the material from the sprite renderer and sets the
 * textures and constants, and CalcRenderBall writes to that same shared material.
 */
#include "renderproxy/BilliardsRenderProxy.h"

#include <stdexcept>
#include <string_view>

#include "assets/OrvAssetBundleMgr.h"
#include "base/OrvLogHelper.h"
#include "engine/game_object.h"
#include "engine/material.h"
#include "engine/shader.h"
#include "engine/sprite_renderer.h"
#include "engine/texture2d.h"

namespace Billiards {
namespace {

constexpr std::string_view TAG = "BilliardsRenderProxy";

}  // namespace

void BilliardsRenderProxy::Init(std::shared_ptr<engine::Texture2D> srcTexture, std::shared_ptr<engine::Texture2D>,
                                std::shared_ptr<engine::GameObject> ballView, float lightHeight, double alphaValue,
                                const std::string& resourceName, const std::optional<std::string>& assetName) {
  // Both checks come before any member is assigned, so a throwing Init leaves an earlier setup as
  // it was.
  if (engine::IsNull(ballView))
    throw std::invalid_argument("BilliardsRenderProxy.Init: the ball view is destroyed or missing");
  const auto renderer = ballView->GetComponent<engine::SpriteRenderer>();
  if (engine::IsNull(renderer))
    throw std::invalid_argument("BilliardsRenderProxy.Init: the ball view " + ballView->GetName() +
                                " has no sprite renderer");
  // Kept in double precision; the material gets a narrowed copy below.
  __alphaValue = alphaValue;
  __ballView = std::move(ballView);
  __srcTexture = std::move(srcTexture);
  __material = renderer->material();

  // An absent asset name is passed on as absent, not as an empty name; only the log line shows the
  // two alike.
  const auto shader = OrvAssetBundleMgr::GetAsset<engine::Shader>(
      resourceName, assetName ? std::optional<std::string_view>(*assetName) : std::nullopt);
  if (shader)
    __material->SetShader(shader);
  else
    OrvLogHelper::LogError(TAG, "Init resourceName[" + resourceName + "] assetName[" + assetName.value_or("") +
                                    "] error[no shader asset]");
  // Reached without a shader too, so the material still gets its textures and values and
  // CalcRenderBall keeps working.
  __material->SetMainTexture(__srcTexture);
  __material->SetTexture("_CopyTex", __srcTexture);
  __material->SetFloat("_LightHeight", lightHeight);
  __material->SetFloat("_AlphaRadius", static_cast<float>(alphaValue));
}

// Takes seven matrix elements; n31 and n32 are neither passed nor set. Each call overwrites all
// nine values, so nothing is left from the previous one.
void BilliardsRenderProxy::CalcRenderBall(double x, double y, double n11, double n12, double n13, double n21,
                                          double n22, double n23, double n33) {
  if (!__material) throw std::logic_error("BilliardsRenderProxy.CalcRenderBall: Init was not called");
  __material->SetFloat("_BallX", static_cast<float>(x));
  __material->SetFloat("_BallY", static_cast<float>(y));
  __material->SetFloat("_N11", static_cast<float>(n11));
  __material->SetFloat("_N12", static_cast<float>(n12));
  __material->SetFloat("_N13", static_cast<float>(n13));
  __material->SetFloat("_N21", static_cast<float>(n21));
  __material->SetFloat("_N22", static_cast<float>(n22));
  __material->SetFloat("_N23", static_cast<float>(n23));
  __material->SetFloat("_N33", static_cast<float>(n33));
}

}  // namespace Billiards
