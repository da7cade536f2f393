// orv-player run SCRIPT.lua [ARGS]: boots the way the game boots, then runs
// one script as the entry's only work.

#include <cstdio>
#include <memory>

#include "commands.h"
#include "script_run_module.h"

namespace orvplayer {
namespace {

struct RunOptions {
  std::string script;
  std::vector<std::string> args;
};

}  // namespace

void AddRunCommand(orv::cli::Program& program, PlayerOptions& options) {
  auto run = std::make_shared<RunOptions>();
  CLI::App* sub = program.AddCommand(
      "run", "boot, then run SCRIPT.lua as the only entry work (arg set, os.exit honoured)", [&options, run] {
        options.quiet_summary = true;
        // An Android app always has its package file; a script run without one
        // gets the desktop layout instead of an Android app missing its package.
        if (options.layout.package.empty() && options.platform.empty()) options.platform = "linux";
        if (!IsReadableFile(run->script)) {
          std::fprintf(stderr, "orv-player: cannot read the script [%s]\n", run->script.c_str());
          return orv::cli::kBadInputExitCode;
        }
        return BootAndPlay(options, [run]() -> std::shared_ptr<LuaModule> {
          return std::make_shared<ScriptRunLuaModule>(run->script, run->args);
        });
      });
  sub->add_option("SCRIPT", run->script, "the Lua script file")->required();
  sub->add_option("ARGS", run->args, "arguments for the script (its arg table)");
  sub->prefix_command();
}

}  // namespace orvplayer
