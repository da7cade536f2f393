/*
 * Maps shader names to shaders for the whole process. The map holds weak references, so a shader
 * lives only while something else owns it; the built-in default is owned by the registry itself.
 */
#include "engine/shader.h"

#include <map>

namespace engine {
namespace {

struct Registry {
  Registry() : default_sprite(std::make_shared<Shader>(std::string(Shader::kDefaultSpriteShader))) {
    shaders.emplace(default_sprite->GetName(), default_sprite);
  }
  std::shared_ptr<Shader> default_sprite;  // built in, never destroyed by the registry
  std::map<std::string, std::weak_ptr<Shader>, std::less<>> shaders;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

std::shared_ptr<Shader> Shader::Create(std::string name) {
  auto shader = std::make_shared<Shader>(name);
  registry().shaders[std::move(name)] = shader;
  return shader;
}

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
  auto& shaders = registry().shaders;
  auto it = shaders.find(name);
  if (it == shaders.end()) return nullptr;
  // The entry of a freed shader stays in the map until Create reuses its name, so lock may give
  // null here.
  auto shader = it->second.lock();
  return IsNull(shader) ? nullptr : shader;
}

}  // namespace engine
