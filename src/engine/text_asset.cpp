/*
 * Holds a file's bytes and builds a new string from them at each text call.
 */
#include "engine/text_asset.h"

namespace engine {

TextAsset::TextAsset(std::string name, std::vector<std::uint8_t> bytes)
    : Object(std::move(name)), bytes_(std::move(bytes)) {}

std::string TextAsset::text() const {
  std::string_view view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
  if (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
  return std::string(view);
}

void TextAsset::OnDestroyImmediate() {
  bytes_.clear();
  // clear keeps the capacity; this asks for the memory back too.
  bytes_.shrink_to_fit();
}

}  // namespace engine
