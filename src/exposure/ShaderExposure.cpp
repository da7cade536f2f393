// Materials, shaders and renderers in the table "Engine", and in "Billiards"
// the shader render proxy. Setting up an environment registers the ball
// shader "Orv/Ball" with the engine, so the shader assets scripts load carry
// its program.

#include <memory>
#include <optional>
#include <string>

#include "billiards/render/BallShader.h"
#include "binding/lua_error.h"
#include "binding/namespace.h"
#include "engine/game_object.h"
#include "engine/material.h"
#include "engine/renderer.h"
#include "engine/shader.h"
#include "engine/texture2d.h"
#include "exposure/Exposure.h"
#include "renderproxy/BilliardsRenderProxy.h"

namespace exposure {
namespace {

using engine::Material;
using engine::Renderer;
using engine::Shader;
using engine::Texture2D;
using ShaderPtr = std::shared_ptr<Shader>;
using TexturePtr = std::shared_ptr<Texture2D>;

// Binds the engine's material types for scripts as thin lambdas that forward to the C++ objects.
// Two entry points at the end build a Namespace from the given environment and pass it to the
// helpers here, which keep no state of their own. Textures, shaders and materials cross the border
// as shared pointers, so a script and the engine can hold the same object together. The render
// proxy is created empty by a script, filled through Init and then asked for its work with
// CalcRenderBall.
void RegisterMaterials(const binding::Namespace& ns) {
  ns.Class<Shader>("Shader").StaticFunction("Find", [](std::string name) { return Shader::Find(name); });

  // Both constructors take one argument and differ only in its type: a Shader starts a new
  // material, while a Material is cloned, so the result is a separate object.
  ns.Class<Material>("Material")
      .Constructor([](ShaderPtr shader) { return std::make_shared<Material>(std::move(shader)); })
      .Constructor([](std::shared_ptr<Material> source) {
        // Clone is called through the pointer on the next line, so an empty one has to become a
        // script error here.
        if (!source) throw binding::ScriptError("Material: no material to copy");
        return source->Clone();
      })
      .Property(
          "shader", [](Material& m) { return m.shader(); }, [](Material& m, ShaderPtr s) { m.SetShader(std::move(s)); })
      .Property(
          "mainTexture", [](Material& m) { return m.mainTexture(); },
          [](Material& m, TexturePtr t) { m.SetMainTexture(std::move(t)); })
      .Method("SetTexture", [](Material& m, std::string name, TexturePtr t) { m.SetTexture(name, std::move(t)); })
      .Method("GetTexture", [](Material& m, std::string name) { return m.GetTexture(name); })
      .Method("SetFloat", [](Material& m, std::string name, float value) { m.SetFloat(name, value); })
      .Method("GetFloat", [](Material& m, std::string name) { return m.GetFloat(name); })
      .Method("SetInt", [](Material& m, std::string name, int value) { m.SetInt(name, value); })
      .Method("GetInt", [](Material& m, std::string name) { return m.GetInt(name); })
      .Method("HasProperty", [](Material& m, std::string name) { return m.HasProperty(name); });

  // material and sharedMaterial forward to separate getters and setters of the renderer, so they
  // must stay two properties.
  ns.Class<Renderer>("Renderer")
      .Property("enabled", &Renderer::enabled, [](Renderer& r, bool on) { r.SetEnabled(on); })
      .Property(
          "material", [](Renderer& r) { return r.material(); },
          [](Renderer& r, std::shared_ptr<Material> m) { r.SetMaterial(std::move(m)); })
      .Property(
          "sharedMaterial", [](Renderer& r) { return r.sharedMaterial(); },
          [](Renderer& r, std::shared_ptr<Material> m) { r.SetSharedMaterial(std::move(m)); });
}

void RegisterProxy(const binding::Namespace& ns) {
  using Billiards::BilliardsRenderProxy;
  // The double-underscore properties have getters only: a script can read what the proxy holds,
  // but replaces none of it by assignment.
  ns.Class<BilliardsRenderProxy>("BilliardsRenderProxy")
      .Constructor<>()
      .Method("Init",
              [](BilliardsRenderProxy& p, TexturePtr srcTexture, TexturePtr hightTexture,
                 std::shared_ptr<engine::GameObject> ballView, float lightHeight, double alphaValue,
                 std::string resourceName, std::optional<std::string> assetName) {
                // The shared pointers arrive by value and are moved on, which saves a reference
                // count change each. assetName may be left out by the script; the empty optional
                // is then handed to Init as it is.
                p.Init(std::move(srcTexture), std::move(hightTexture), std::move(ballView), lightHeight, alphaValue,
                       resourceName, assetName);
              })
      .Method("CalcRenderBall", &BilliardsRenderProxy::CalcRenderBall)
      .Property("__alphaValue", [](BilliardsRenderProxy& p) { return p.__alphaValue; })
      .Property("__ballView", [](BilliardsRenderProxy& p) { return p.__ballView; })
      .Property("__material", [](BilliardsRenderProxy& p) { return p.__material; })
      .Property("__srcTexture", [](BilliardsRenderProxy& p) { return p.__srcTexture; });
}

}  // namespace

void RegisterEngineMaterials(const Env& env) { RegisterMaterials(binding::Namespace(env, "Engine")); }

void RegisterRenderProxy(const Env& env) {
  // Comes before the class is bound, so a script cannot reach the proxy through this table while
  // the ball shader is still unregistered.
  Billiards::BallShader::Register();
  RegisterProxy(binding::Namespace(env, "Billiards"));
}

}  // namespace exposure
