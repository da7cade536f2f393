// orv-player: plays the game headless. It lays out the app, builds the first
// scene (the start-up object and a main camera carrying the script bridge),
// boots, and runs frames until the scripts quit, --frames pass, or a script
// error ends the run.

#include "commands.h"

int main(int argc, char** argv) {
  orv::cli::Program program("orv-player", "orv-player: plays the game headless on its installed package");
  orvplayer::PlayerOptions options;
  orvplayer::AddPlayerOptions(program, options);
  orvplayer::AddRunCommand(program, options);
  orvplayer::AddUpdateCommand(program, options);
  orvplayer::AddApiCommand(program);
  orvplayer::AddPushCommand(program);
  orvplayer::AddScreenCommand(program, options);
  return program.Run(argc, argv);
}
