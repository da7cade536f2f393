#pragma once
// The rule that maps a resource path to its bundle and its asset, shared by the
// bundle policy and the build tooling: one bundle per resource path.

#include <string>
#include <string_view>

namespace orv {

// Every "." becomes "-orvdot-", then the whole text is lower-cased (ASCII
// letters only; other characters are kept as they are). "/" stays.
std::string BundleNameOfResource(std::string_view resourceName);
// "Assets/Bundles" joined with the resource path by OrvPathHelper.Combine.
std::string AssetNameOfResource(std::string_view resourceName);

// Script files are stored with ".bytes" appended: 'Lua/Game/Main.lua' is the
// asset 'Assets/Bundles/Lua/Game/Main.lua.bytes'.
inline constexpr std::string_view kScriptExtension = ".lua";
inline constexpr std::string_view kScriptAssetSuffix = ".bytes";

}  // namespace orv
