#pragma once
// Each orv-player command lives in its own file and registers itself here.

#include "player_options.h"

namespace orvplayer {

void AddRunCommand(orv::cli::Program& program, PlayerOptions& options);
void AddUpdateCommand(orv::cli::Program& program, PlayerOptions& options);
void AddApiCommand(orv::cli::Program& program);
void AddPushCommand(orv::cli::Program& program);
void AddScreenCommand(orv::cli::Program& program, PlayerOptions& options);

}  // namespace orvplayer
