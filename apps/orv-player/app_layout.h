#pragma once
// Lays out the app the player runs: its folders and identity, from the
// installed package and the command line.

#include <optional>
#include <string>

#include "engine/application.h"

namespace orvplayer {

struct LayoutOptions {
  std::string package;  // package file (android) or folder (linux); may be empty for `run`
  engine::RuntimePlatform platform = engine::RuntimePlatform::Android;
  std::string data_dir;   // empty: under the user's XDG data folder
  std::string cache_dir;  // empty: under the user's XDG cache folder
  bool development_build = false;
};

// The layout, or none with the reason in `error` (missing package, bad identity).
std::optional<engine::AppLayout> BuildLayout(const LayoutOptions& options, std::string& error);

}  // namespace orvplayer
