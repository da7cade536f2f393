#include "commands.h"

namespace orvpack {

void AddEncryptCommand(CLI::App& app) {
  app.add_subcommand("encrypt", "not built yet");
}

}  // namespace orvpack
