#pragma once
// Each orv-pack command lives in its own file and registers itself here.

#include "cli/Program.h"

namespace orvpack {

void AddEncryptCommand(orv::cli::Program& program);
void AddBundlesCommand(orv::cli::Program& program);
void AddPackageCommand(orv::cli::Program& program);
void AddUpdateCommand(orv::cli::Program& program);
void AddBuildCommand(orv::cli::Program& program);
void AddInspectCommand(orv::cli::Program& program);

}  // namespace orvpack
