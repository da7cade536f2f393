// orv-player screen NAME --url URL --md5 MD5: boots without a game of its
// own and shows one of the download diagnostic screens, to press its
// buttons in a window (--window) or through recorded input (--input).

#include <memory>

#include "cli/Validators.h"
#include "commands.h"
#include "script_run_module.h"
#include "update/TestDownloadScenes.h"

namespace orvplayer {
namespace {

struct ScreenOptions {
  std::string name;
  std::string url;
  std::string md5;
  int tasks = 3;
};

CLI::Validator Md5Digest() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        const bool hex = value.size() == 32 && value.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        return hex ? std::string() : "an MD5 is 32 hex digits, not '" + value + "'";
      },
      "MD5");
}

// The entry's only work: wait, frame after frame, while the screen is used.
constexpr const char* kIdleEntry = "while true do coroutine.yield() end";

}  // namespace

void AddScreenCommand(orv::cli::Program& program, PlayerOptions& options) {
  auto screen = std::make_shared<ScreenOptions>();
  CLI::App* sub = program.AddCommand(
      "screen",
      "show a download diagnostic screen (download-one-file, download-multi-files) fetching the sample at --url",
      [&options, screen] {
        options.quiet_summary = false;
        return BootAndPlay(
            options,
            [] { return std::make_shared<ScriptRunLuaModule>("screen", kIdleEntry, std::vector<std::string>{}); },
            [screen] {
              if (screen->name == "download-one-file")
                BuildTestDownloadOneFileScene(screen->url, screen->md5);
              else
                BuildTestDownloadMultiFilesScene(screen->url, screen->md5, screen->tasks);
            });
      });
  sub->add_option("NAME", screen->name, "download-one-file or download-multi-files")
      ->required()
      ->check(orv::cli::OneOf({"download-one-file", "download-multi-files"}));
  sub->add_option("--url", screen->url, "the sample file's URL (http:// or https://, ending in .apk)")->required();
  sub->add_option("--md5", screen->md5, "the sample file's MD5, 32 hex digits")->required()->check(Md5Digest());
  sub->add_option("--tasks", screen->tasks, "download-multi-files: parallel tasks, one bar each (1 to 8, default 3)")
      ->check(orv::cli::WholeNumberBetween(1, 8));
}

}  // namespace orvplayer
