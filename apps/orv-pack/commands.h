#pragma once
// Each orv-pack subcommand registers itself on the command line parser.
#include <CLI/CLI.hpp>

namespace orvpack {

// Exit code for bad input: one clear line on stderr, nothing left behind.
inline constexpr int kBadInput = 2;

void AddEncryptCommand(CLI::App& app);
void AddBundlesCommand(CLI::App& app);
void AddPackageCommand(CLI::App& app);
void AddUpdateCommand(CLI::App& app);

}  // namespace orvpack
