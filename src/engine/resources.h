#pragma once
// Assets shipped inside the installed package by path, outside any bundle:
// the files below "Resources/" of the package's shipped files (the folder, or
// "assets/Resources/" of the package archive). A path names a file with or
// without its extension ("Images/Logo" finds "Images/Logo.png"). A PNG loads
// as a Texture2D, anything else as a TextAsset; asking for a type takes only
// files of that type.

#include <memory>
#include <string>
#include <string_view>

#include "engine/object.h"

namespace engine {

class Resources {
 public:
  static constexpr std::string_view kFolderName = "Resources";

  // Null when there is no such file, or it is not of `type`. A path that
  // would leave the folder (absolute, "..", a backslash, a NUL) finds nothing
  // and is written to the warning log; so is a file that does not decode.
  static std::shared_ptr<Object> Load(std::string_view path, const TypeInfo* type = nullptr);
};

}  // namespace engine
