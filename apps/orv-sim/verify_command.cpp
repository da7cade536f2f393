// orv-sim verify: plays a shot and compares the client's claimed result.
#include <cstdio>
#include <memory>
#include <string>

#include "commands.h"
#include "read_input.h"
#include "shot_service.h"

namespace orvsim {

namespace {

// Must be kept in step with shot_service.cpp: ReadClaim decides which fields are accepted, and
// FirstDifference decides the order in which differences are found.
constexpr const char* kVerifyFormat = R"(Input (a file, or standard input when FILE is "-" or absent): a shot in the
  form of the shot mode (see orv-sim --help) with the client's result beside it:
  { ...the shot..., "claim": {
      "balls": [ { "state", "pocketNum", "x", "y", "vx", "vy", "w": {"x","y","z"},
                   "rotation": [9 numbers] }, ... ],   one per ball; any quantity may be left out
      "firstCollistionBall": n,                        optional
      "pocketed": [ball numbers] } }                   optional, balls captured during the shot
Output (one line): {"format": 1, "id"?, "identical": true, "calls", "finished"}
  or {"format": 1, "id"?, "identical": false, "difference": {"ball": i,
  "quantity": "x", "claimed": ..., "simulated": ...}, "calls", "finished"}:
  the first quantity that differs, balls in order (state, pocketNum, x, y,
  vx, vy, w.x, w.y, w.z, rotation[0..8]), then firstCollistionBall, then
  pocketed (compared as sets). Numbers are compared as doubles, exactly.
Plausibility checks are on: a set-up with balls outside the table or
  overlapping, more than 22 balls, a type outside 0 to 15, a radius outside 5
  to 20, a speed beyond 10000 units/s or a spin beyond 3000 rad/s, or a
  firstCollistionBall or pocketed entry naming no ball is refused.
Exit codes: 0 identical; 1 different; 2 bad input or refused (one line on stderr).
)";

// The defaults apply when the command line names no file or flag: read standard input, with checks
// on.
struct VerifyOptions {
  std::string file = "-";
  bool noChecks = false;
};

// Passes no deadline to AnswerVerify, so the command sets no time budget for the shot.
int RunVerify(const VerifyOptions& options) {
  const std::string source = options.file == "-" ? "stdin" : options.file;
  ServiceOptions service;
  service.checks = !options.noChecks;
  std::string text;
  std::string error;
  // Takes the same byte limit that AnswerVerify later hands to the parser.
  if (!ReadInput(options.file, service.limits.maxBytes, text, error)) {
    std::fprintf(stderr, "orv-sim verify: %s: %s\n", source.c_str(), error.c_str());
    return kBadInput;
  }
  const Answer answer = AnswerVerify(text, service);
  // The JSON error object is not printed; only its reason goes to stderr, so standard output stays
  // empty for a refused shot.
  if (answer.status == Answer::Status::Refused || answer.status == Answer::Status::OverBudget) {
    std::fprintf(stderr, "orv-sim verify: %s: %s\n", source.c_str(), answer.error.c_str());
    return kBadInput;
  }
  if (!WriteOut(answer.json + "\n")) return kFailed;
  // A differing claim shares its code with a failed write, but only after its answer line has been
  // written.
  return answer.status == Answer::Status::Done ? kOk : kFailed;
}

}  // namespace

void AddVerifyCommand(orv::cli::Program& program) {
  // Shared because the parser fills these fields and the callback reads them after this function
  // has returned. The copy captured by the lambda keeps them alive.
  auto options = std::make_shared<VerifyOptions>();
  auto* verify = program.AddCommand("verify", "play a shot and compare a client's claimed result with it",
                                    [options] { return RunVerify(*options); });
  verify->add_option("FILE", options->file, "the shot with its \"claim\" (JSON); \"-\" or none reads standard input");
  verify->add_flag("--no-checks", options->noChecks, "play implausible set-ups instead of refusing them");
  verify->footer(kVerifyFormat);
}

}  // namespace orvsim
