// Every usage mistake on orv-player and orv-pack: exit 2, one line on stderr
// naming what was wrong and the --help to read, nothing on stdout.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_process.h"

namespace {

using orv::test::RunProcess;
using Strings = std::vector<std::string>;

// The line is held without its newline, which the loop adds before comparing. It also labels
// failures, as it is different in each case.
struct UsageCase {
  const char* program;
  Strings args;
  std::string line;  // the whole of stderr
};

TEST(UsageErrorsTest, EachIsOneLineAndExitTwo) {
  // The help named at the end follows how far parsing got: --bogus alone points to orv-player
  // --help, but run --bogus points to orv-player run --help. Values are echoed as typed, so 1e400,
  // too large for a double, still appears as 1e400 and not as infinity.
  const std::vector<UsageCase> cases = {
      {ORV_PLAYER_EXE, {"--bogus"}, "orv-player: unknown option --bogus (see orv-player --help)"},
      {ORV_PLAYER_EXE, {"run"}, "orv-player: SCRIPT is required (see orv-player run --help)"},
      {ORV_PLAYER_EXE, {"run", "--bogus"}, "orv-player: unknown option --bogus (see orv-player run --help)"},
      {ORV_PLAYER_EXE,
       {"--frames", "abc"},
       "orv-player: --frames must be a whole number of 0 or more, not abc (see orv-player --help)"},
      {ORV_PLAYER_EXE, {"--frames"}, "orv-player: --frames needs a value (see orv-player --help)"},
      {ORV_PLAYER_EXE, {"--fps", "0"}, "orv-player: --fps must be between 1 and 1000, not 0 (see orv-player --help)"},
      {ORV_PLAYER_EXE,
       {"--fps", "1e400"},
       "orv-player: --fps must be between 1 and 1000, not 1e400 (see orv-player --help)"},
      {ORV_PLAYER_EXE,
       {"--shot-width", "9000"},
       "orv-player: --shot-width must be a whole number between 1 and 8192, not 9000 (see orv-player --help)"},
      {ORV_PLAYER_EXE,
       {"--platform", "ios"},
       "orv-player: --platform must be one of android, linux, not ios (see orv-player --help)"},
      {ORV_PLAYER_EXE,
       {"screen", "download-one-file", "--url", "http://127.0.0.1:1/a.apk", "--md5", "abc"},
       "orv-player: --md5: an MD5 is 32 hex digits, not 'abc' (see orv-player screen --help)"},
      {ORV_PLAYER_EXE,
       {"--shot-every", "0"},
       "orv-player: --shot-every must be a whole number between 1 and 1000000, not 0 (see orv-player --help)"},
      {ORV_PLAYER_EXE,
       {"replay"},
       "orv-player: unknown command replay; the commands are run, update, api, push, screen (see orv-player --help)"},
      {ORV_PACK_EXE,
       {},
       "orv-pack: a command is required: build, encrypt, bundles, package, update, inspect (see orv-pack --help)"},
      {ORV_PACK_EXE,
       {"unpack"},
       "orv-pack: unknown command unpack; the commands are build, encrypt, bundles, package, update, inspect (see "
       "orv-pack --help)"},
      {ORV_PACK_EXE, {"bundles", "--bogus"}, "orv-pack: unknown option --bogus (see orv-pack bundles --help)"},
      {ORV_PACK_EXE, {"bundles", "src"}, "orv-pack: OUT is required (see orv-pack bundles --help)"},
      {ORV_PACK_EXE,
       {"package", "out", "--bundles"},
       "orv-pack: --bundles needs a value (see orv-pack package --help)"},
  };
  for (const UsageCase& c : cases) {
    // The limit comes first because timeout expects it there, then the program, then the arguments
    // under test.
    Strings args{"30", c.program};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = RunProcess("timeout", args);
    EXPECT_EQ(run.exitCode, 2) << c.line;
    // The whole stream is compared, not a part of it, so an extra warning or a missing newline
    // fails the case too.
    EXPECT_EQ(run.err, c.line + "\n");
    EXPECT_EQ(run.out, "") << c.line;
  }
}

// Help has to win over the checks for required arguments: run alone exits with 2 for want of
// SCRIPT, while run --help exits with 0.
TEST(UsageErrorsTest, HelpExitsZeroOnEveryCommand) {
  const std::vector<Strings> calls = {{ORV_PLAYER_EXE, "--help"},
                                      {ORV_PLAYER_EXE, "run", "--help"},
                                      {ORV_PACK_EXE, "--help"},
                                      {ORV_PACK_EXE, "encrypt", "--help"}};
  // Each entry begins with the program itself, so it can be appended straight after the limit.
  for (const Strings& call : calls) {
    Strings args{"30"};
    args.insert(args.end(), call.begin(), call.end());
    const auto run = RunProcess("timeout", args);
    // Indexing with 1 relies on every entry having at least two words; for the longer ones it
    // names the command.
    EXPECT_EQ(run.exitCode, 0) << call[1];
    // Help that was asked for belongs on stdout, whereas usage mistakes leave that stream empty.
    EXPECT_NE(run.out.find("Usage:"), std::string::npos) << run.out;
  }
}

}  // namespace
