// orv-player update --url URL [--tasks N] [--no-install]: boots the way the
// game boots, then runs one hot update through OrvAssetDownloader from a
// script of its own (update.lua), with its progress on stderr, and unless
// --no-install moves the downloaded files into the update folder with the
// journalled folder operations. The last stdout line is the final status;
// exit 0 for DownloadFinished, 1 for a failed run, 2 for bad input.

#include <memory>
#include <string>

#include "binding/lua.h"
#include "cli/Validators.h"
#include "commands.h"
#include "script_run_module.h"
#include "update_progress.h"
#include "update_script.h"

namespace orvplayer {
namespace {

struct UpdateOptions {
  std::string url;
  int tasks = 2;
  bool no_install = false;
};

int ShowProgress(lua_State* L) {
  auto* progress = static_cast<UpdateProgress*>(lua_touserdata(L, lua_upvalueindex(1)));
  progress->Show(luaL_checkinteger(L, 1), luaL_checkinteger(L, 2), luaL_optinteger(L, 3, 0));
  return 0;
}

int EndProgress(lua_State* L) {
  static_cast<UpdateProgress*>(lua_touserdata(L, lua_upvalueindex(1)))->Done();
  return 0;
}

// The script run of `run`, with the table OrvPlayerUpdate the script draws its progress through.
class UpdateLuaModule : public ScriptRunLuaModule {
 public:
  UpdateLuaModule(std::vector<std::string> args)
      : ScriptRunLuaModule("orv-player-update.lua", kUpdateScript, std::move(args)) {}

  void LoadLuaEntry() override {
    lua_State* L = ENV()->State();
    lua_createtable(L, 0, 2);
    lua_pushlightuserdata(L, &progress_);
    lua_pushcclosure(L, ShowProgress, 1);
    lua_setfield(L, -2, "Progress");
    lua_pushlightuserdata(L, &progress_);
    lua_pushcclosure(L, EndProgress, 1);
    lua_setfield(L, -2, "Done");
    lua_setglobal(L, "OrvPlayerUpdate");
    ScriptRunLuaModule::LoadLuaEntry();
  }

 private:
  UpdateProgress progress_{stderr};
};

bool IsHttpUrl(const std::string& url) {
  return (url.starts_with("http://") && url.size() > 7) || (url.starts_with("https://") && url.size() > 8);
}

}  // namespace

void AddUpdateCommand(orv::cli::Program& program, PlayerOptions& options) {
  auto update = std::make_shared<UpdateOptions>();
  CLI::App* sub = program.AddCommand(
      "update",
      "boot, then run one hot update from URL into the temporary update folder and install it into the update folder",
      [&options, update] {
        if (!IsHttpUrl(update->url))
          throw orv::cli::UsageError("--url " + update->url + " is not an http:// or https:// URL");
        if (options.layout.package.empty())
          throw orv::cli::UsageError("update needs --package: the app whose update folder it fills");
        options.quiet_summary = true;
        std::vector<std::string> args = {update->url, std::to_string(update->tasks),
                                         update->no_install ? "keep" : "install"};
        return BootAndPlay(options,
                           [args]() -> std::shared_ptr<LuaModule> { return std::make_shared<UpdateLuaModule>(args); });
      });
  sub->add_option("--url", update->url, "the update server's folder (holding OrvProjectMainManifest.json)")->required();
  sub->add_option("--tasks", update->tasks, "parallel downloads (default 2)")
      ->check(orv::cli::WholeNumberBetween(1, 64));
  sub->add_flag("--no-install", update->no_install,
                "leave the downloaded files in the temporary update folder instead of moving them");
  // The player's own options (--package, --data, ...) may follow the command's name.
  sub->fallthrough();
  sub->footer(
      "The player's options (--package, --platform, --data, --cache, --log, -v) go before or after `update`; the "
      "last line on stdout is the final status (DownloadFinished, LoadManifestFailed, ...); exit 0 when the update "
      "finished, 1 when the run failed, 2 for bad input.");
}

}  // namespace orvplayer
