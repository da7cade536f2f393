#include "commands.h"

namespace orvpack {

void AddBundlesCommand(CLI::App& app) {
  app.add_subcommand("bundles", "not built yet");
}

}  // namespace orvpack
