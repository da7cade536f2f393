#include "engine/asset_kinds.h"

#include <map>

#include "engine/shader.h"
#include "engine/text_asset.h"
#include "engine/texture2d.h"

namespace engine {
namespace {

std::shared_ptr<Object> MakeTextAsset(std::string object_name, std::vector<std::uint8_t> bytes, std::string*) {
  return std::make_shared<TextAsset>(std::move(object_name), std::move(bytes));
}

std::shared_ptr<Object> MakeTexture(std::string object_name, std::vector<std::uint8_t> bytes, std::string* error) {
  auto texture = std::make_shared<Texture2D>(1, 1);
  if (!texture->LoadImage(bytes, error)) return nullptr;
  texture->SetName(std::move(object_name));
  return texture;
}

// A shader asset names a shader ("Orv/Ball", first line of its text). The
// bundle gives its own object, carrying the registered shader's program, so
// unloading the bundle with its objects leaves the registered shader alone.
std::shared_ptr<Object> MakeShader(std::string, std::vector<std::uint8_t> bytes, std::string* error) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  text = text.substr(0, text.find_first_of("\r\n"));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (text.empty()) {
    *error = "the shader asset names no shader";
    return nullptr;
  }
  auto shader = std::make_shared<Shader>(std::string(text));
  if (const auto registered = Shader::Find(text)) shader->SetSpriteProgram(registered->spriteProgram());
  return shader;
}

std::map<std::string, AssetKind, std::less<>>& Registry() {
  static std::map<std::string, AssetKind, std::less<>> kinds = [] {
    std::map<std::string, AssetKind, std::less<>> built_in;
    built_in["text"] = {"text", &TextAsset::StaticType(), MakeTextAsset};
    built_in["bytes"] = {"bytes", &TextAsset::StaticType(), MakeTextAsset};
    // A scene object's description (JSON) is kept as text for whoever builds the object.
    built_in["scene-object"] = {"scene-object", &TextAsset::StaticType(), MakeTextAsset};
    built_in["texture"] = {"texture", &Texture2D::StaticType(), MakeTexture};
    built_in["shader"] = {"shader", &Shader::StaticType(), MakeShader};
    return built_in;
  }();
  return kinds;
}

}  // namespace

void AssetKinds::Register(std::string name, const TypeInfo& type, AssetFactory factory) {
  AssetKind kind{name, &type, std::move(factory)};
  Registry()[std::move(name)] = std::move(kind);
}

const AssetKind* AssetKinds::Find(std::string_view name) {
  const auto& kinds = Registry();
  const auto it = kinds.find(name);
  return it == kinds.end() ? nullptr : &it->second;
}

}  // namespace engine
