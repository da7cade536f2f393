#pragma once
// The kinds of asset a bundle can hold, each named in the bundle's index and
// turned into an engine object by its factory. "text" and "bytes" (TextAsset)
// and "texture" (Texture2D from PNG bytes) are built in; other asset types
// register their kind here.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"

namespace engine {

// Makes the object of one asset from its stored bytes; null with error set
// when the bytes do not decode.
using AssetFactory = std::function<std::shared_ptr<Object>(std::string object_name,
                                                           std::vector<std::uint8_t> bytes,
                                                           std::string* error)>;

struct AssetKind {
  std::string name;
  // The engine type every object of this kind has (or derives from).
  const TypeInfo* type = nullptr;
  AssetFactory factory;
};

class AssetKinds {
 public:
  // Adds or replaces a kind. Main thread, before bundles of that kind load.
  static void Register(std::string name, const TypeInfo& type, AssetFactory factory);
  static const AssetKind* Find(std::string_view name);
};

}  // namespace engine
