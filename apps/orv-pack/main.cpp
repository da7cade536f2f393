// orv-pack: the game developers' build tool (bundles, manifests, encrypted
// scripts, installed packages, update server folders).

#include "commands.h"

int main(int argc, char** argv) {
  orv::cli::Program program(
      "orv-pack",
      "orv-pack: builds bundles, manifests, encrypted scripts, installed packages and update server folders");
  orvpack::AddBuildCommand(program);
  orvpack::AddEncryptCommand(program);
  orvpack::AddBundlesCommand(program);
  orvpack::AddPackageCommand(program);
  orvpack::AddUpdateCommand(program);
  orvpack::AddInspectCommand(program);
  return program.Run(argc, argv);
}
