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
      "run", "boot, then run SCRIPT.lua (or - for standard input) as the only entry work (arg set, os.exit honoured)",
      [&options, run] {
        options.quiet_summary = true;
        std::string error;
        // Read before the boot, so an unreadable script fails without starting the game. Standard
        // input can be read only once, yet the factory below may run again on a restart, so the
        // lambda keeps the text and passes it to each new module.
        auto source = ReadScriptSource(run->script, error);
        if (!source) throw orv::cli::BadInput("cannot read the script [" + run->script + "]: " + error);
        return BootAndPlay(options, [run, source = std::move(*source)]() -> std::shared_ptr<LuaModule> {
          return std::make_shared<ScriptRunLuaModule>(run->script, source, run->args);
        });
      });
  sub->add_option("SCRIPT", run->script, "the Lua script file; - reads the script from standard input")->required();
  sub->add_option("ARGS", run->args, "arguments for the script (its arg table)");
  // Parsing stops at the first argument this command does not recognise, instead of reporting it
  // as an error.
  sub->prefix_command();
}

}  // namespace orvplayer
