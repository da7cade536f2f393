#pragma once
// A text or binary file taken out of an asset bundle, kept as raw bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"

namespace engine {

class TextAsset : public Object {
  ENGINE_OBJECT_TYPE(TextAsset, Object, "Engine.TextAsset")

 public:
  explicit TextAsset(std::string name = {}, std::vector<std::uint8_t> bytes = {});

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  // The bytes read as UTF-8 text, a leading byte-order mark left out.
  std::string text() const;

 protected:
  void OnDestroyImmediate() override;

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace engine
