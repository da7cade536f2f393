#pragma once
// Where the installed package's shipped files are, in the running platform's
// form. On Android the package is an archive: bundles are opened by the engine
// at "<data path>!assets/<folder>/<name>" and other files are read through the
// Android plug-in (CallAndroid.GetBytesFromAssets). On desktop platforms the
// package is a folder whose assets folder is the engine's streaming-assets
// path, read directly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

std::string InnerBundlePath(std::string_view folder, std::string_view name);
// None when the package holds no such file. A failing platform call (Android:
// orv::java::JavaError) or a file that cannot be read throws.
std::optional<std::vector<std::uint8_t>> ReadInnerFile(std::string_view folder, std::string_view name);

}  // namespace orv
