#pragma once
// Lays out the app the player runs: its folders and identity, from the
// installed package and the command line.

#include <optional>
#include <string>

#include "engine/application.h"

namespace orvplayer {

struct LayoutOptions {
  std::string package;  // package file (android) or folder (linux); may be empty for `run`
  // None: a package file is played as android, a package folder as linux,
  // and no package at all as linux.
  std::optional<engine::RuntimePlatform> platform;
  std::string data_dir;   // empty: under the user's XDG data folder
  std::string cache_dir;  // empty: under the user's XDG cache folder
  bool development_build = false;
};

// Where the data and cache folders go without --data and --cache, as --help names them.
inline constexpr const char* kDefaultDataFolderText = "$XDG_DATA_HOME/PRODUCT, or ~/.local/share/PRODUCT";
inline constexpr const char* kDefaultCacheFolderText = "$XDG_CACHE_HOME/PRODUCT, or ~/.cache/PRODUCT";

// The layout, or none with the reason in `error` (missing package, bad identity).
std::optional<engine::AppLayout> BuildLayout(const LayoutOptions& options, std::string& error);

}  // namespace orvplayer
