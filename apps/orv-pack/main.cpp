// orv-pack: the game developers' build tool (bundles, manifests, encrypted
// scripts, installed packages).
#include <cstdio>
#include <exception>
#include <string>

#include "commands.h"

int main(int argc, char** argv) {
  CLI::App app{"orv-pack: builds bundles, manifests, encrypted scripts, installed packages and update server folders"};
  app.require_subcommand(1);
  // One line for a usage mistake too, in the same form as other bad input.
  app.failure_message([](const CLI::App*, const CLI::Error& e) { return "orv-pack: " + std::string(e.what()) + "\n"; });
  orvpack::AddEncryptCommand(app);
  orvpack::AddBundlesCommand(app);
  orvpack::AddPackageCommand(app);
  orvpack::AddUpdateCommand(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help is a success; a usage mistake is bad input like any other.
    const int code = app.exit(e);
    return code == 0 ? 0 : orvpack::kBadInput;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orv-pack: %s\n", e.what());
    return orvpack::kBadInput;
  }
  return 0;
}
