#pragma once
// The Lua script `orv-player update` runs (apps/orv-player/update.lua).

namespace orvplayer {

extern const char* const kUpdateScript;

}  // namespace orvplayer
