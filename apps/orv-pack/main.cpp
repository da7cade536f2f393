// orv-pack: the game developers' build tool (bundles, manifests, encrypted
// scripts, installed packages).

#include "commands.h"

int main(int argc, char** argv) {
  orv::cli::Program program("orv-pack",
                            "orv-pack: builds bundles, manifests, encrypted scripts and installed packages");
  orvpack::AddEncryptCommand(program);
  orvpack::AddBundlesCommand(program);
  orvpack::AddPackageCommand(program);
  return program.Run(argc, argv);
}
