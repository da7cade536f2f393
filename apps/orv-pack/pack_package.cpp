#include "commands.h"

namespace orvpack {

void AddPackageCommand(CLI::App& app) {
  app.add_subcommand("package", "not built yet");
}

}  // namespace orvpack
