/*
 * Plays one shot from a file or standard input and prints its result as a line of JSON.
 * AddShotOptions binds the command line and makes RunShot the default action; RunShot reads and
 * parses the input, plays the shot and writes the result at the very end. Trace entries and PNG
 * frames are produced during play by a callback that runs after each call. Messages and warnings
 * go to stderr, so stdout carries nothing but the result.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "commands.h"
#include "exact_json.h"
#include "frame_writer.h"
#include "read_input.h"
#include "shot_input.h"
#include "shot_run.h"

namespace orvsim {

namespace {

constexpr const char* kShotFormat = R"(Input (a file, or standard input when SHOT is "-" or absent), format 1:
  { "format": 1,                optional; any other version is refused
    "id": "shot-17",            optional, a string or an integer, echoed in the answer
    "time": 0.015,              step length in seconds (default: the table's TIME, 0.015)
    "maxCalls": 100000,         most RunBallCollision calls to make (default 100000)
    "firstCollistionBall": 0,   its value before the first call (default 0)
    "balls": [ { "x", "y", "vx", "vy", "w": {"x","y","z"},
                 "rotation": [9 numbers, row by row], "state": 1|2|3,
                 "pocketNum", "type", "radius" }, ... ] }
  Ball i of the list is ball number i; the list's length is the ball count.
  Every field of a ball may be left out: it keeps the value of a new table
  (at (0, 0), at rest, identity rotation, state 1, radius 11, type min(i, 14)).
  Numbers are read exactly; NaN and infinities are refused.
  Limits: 1 MiB of text, 32 levels of nesting, 64 balls, a step of at most
  0.1 s, at most 100000 calls.

Output (standard output, one line):
  {"format": 1, "id"?, "calls": N, "finished": true, "returns": "11...10",
   "firstCollistionBall": n, "pocketed": [balls captured, in order],
   "balls": [{"number", "state", "pocketNum", "x", "y", "vx", "vy",
              "w": {"x","y","z"}, "rotation": [9 numbers]}, ...]}
  "finished" is true when the last call returned false (the shot is over),
  false when maxCalls ended it. "returns" has one character per call, 1 for
  true and 0 for false. Each number is the shortest text that reads back to
  the same double, always with a fraction or an exponent ("-0.0", "1.0");
  "nan", "inf" and "-inf" as strings. --trace adds "trace": one entry per
  call, {"call": k, "balls": [[x, y, state], ...]}.

--frames DIR draws the whole table (cushions, pockets, balls with their
  shadows and highlights) before the first call and after every call, as
  DIR/frame_00000.png, frame_00001.png, ... (900 x 500, one pixel per table unit).

The batch, verify and serve commands take the same shot; docs/ORV-SIM.md
describes every form.

Exit codes: 0 done; 1 a write failed; 2 bad input (one line on stderr naming
the field, nothing on stdout).
)";

// Appends one object such as {"call":1,"balls":[[10.0,20.5,1]]}, with x, y and state for each ball
// in list order. The comma between entries is left to the caller.
void AppendTraceEntry(std::string& out, std::int64_t call, const Billiards::LogicalBallList& balls) {
  out += "{\"call\":" + std::to_string(call) + ",\"balls\":[";
  for (std::size_t i = 0; i < balls.size(); ++i) {
    if (i) out += ',';
    out += '[';
    AppendDouble(out, balls[i]->position->x);
    out += ',';
    AppendDouble(out, balls[i]->position->y);
    out += ',' + std::to_string(balls[i]->state) + ']';
  }
  out += "]}";
}

// Shared by the starting frame and the later ones; the message comes from the writer's stored
// error.
int FrameFailed(const FrameWriter& frames) {
  std::fprintf(stderr, "orv-sim: %s\n", frames.Error().c_str());
  return kFailed;
}

}  // namespace

// fwrite may only fill the buffer, so a full disk or closed pipe can show up as late as the flush;
// both have to succeed before the result counts as written.
bool WriteOut(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "orv-sim: cannot write the result: %s\n", std::strerror(errno));
    return false;
  }
  return true;
}

// The action and the parser hold references to options, so the caller must keep it alive until the
// program has run, as main does with its local variable.
void AddShotOptions(orv::cli::Program& program, ShotOptions& options) {
  CLI::App& app = program.app();
  app.add_option("SHOT", options.file, "shot file (JSON); \"-\" or none reads standard input");
  app.add_flag("--trace", options.trace, "add every ball's position and state after each call");
  app.add_option("--frames", options.frames,
                 "draw the table before the first call and after every call as PNG frames in this folder");
  app.footer(kShotFormat);
  program.SetDefaultAction([&options] { return RunShot(options); });
}

// Returns the exit code: kBadInput for trouble before play, kFailed for a frame or result that
// cannot be written, and kOk otherwise.
int RunShot(const ShotOptions& options) {
  const std::string source = options.file == "-" ? "stdin" : options.file;
  const ShotLimits limits;
  std::string text;
  std::string error;
  if (!ReadInput(options.file, limits.maxBytes, text, error)) {
    std::fprintf(stderr, "orv-sim: %s: %s\n", source.c_str(), error.c_str());
    return kBadInput;
  }
  ShotInput input;
  std::vector<std::string> warnings;
  try {
    input = ParseShotInput(text, warnings, limits);
  } catch (const BadInput& e) {
    std::fprintf(stderr, "orv-sim: %s: %s\n", source.c_str(), e.what());
    return kBadInput;
  }
  // Warnings do not stop the shot; unknown fields are reported and then left out of account.
  for (const auto& w : warnings) std::fprintf(stderr, "orv-sim: %s: warning: %s\n", source.c_str(), w.c_str());

  std::unique_ptr<FrameWriter> frames;
  if (!options.frames.empty()) {
    // Has to come before the Shot below: its constructor sets up the view settings, and balls get
    // their views only if they are created afterwards.
    frames = std::make_unique<FrameWriter>(options.frames);
    if (!frames->Ready()) {
      std::fprintf(stderr, "orv-sim: %s: %s\n", options.frames.c_str(), frames->Error().c_str());
      return kBadInput;
    }
  }
  Shot shot(input, frames != nullptr);
  // Frame 0 shows the table before the first call, so the frame number always equals the number of
  // calls made.
  if (frames && !frames->Write(0, shot.balls())) return FrameFailed(*frames);
  std::string trace;
  // The callback returns nothing and so cannot end the shot. After one failed frame the flag stops
  // further drawing, which also keeps the first error message.
  bool framesFailed = false;
  shot.Play([&](std::int64_t calls) {
    if (options.trace) {
      // The count is 1 at the first callback, so a comma goes in front of each later entry and
      // none trails the last.
      if (calls > 1) trace += ',';
      AppendTraceEntry(trace, calls, shot.balls());
    }
    if (frames && !framesFailed) framesFailed = !frames->Write(calls, shot.balls());
  });
  // Returns before the result is printed, so a run with a missing frame leaves stdout empty.
  if (framesFailed) return FrameFailed(*frames);
  // The starting frame adds one to the count: 250 calls give 251 frames.
  if (frames)
    std::fprintf(stderr, "orv-sim: wrote %lld frames to %s\n", static_cast<long long>(shot.calls() + 1),
                 options.frames.c_str());

  std::string out;
  AppendShotResult(out, shot, options.trace);
  // With tracing on, this text completes the result object, so the closing brace is supplied here.
  if (options.trace) out += ",\"trace\":[" + trace + "]}";
  out += '\n';
  return WriteOut(out) ? kOk : kFailed;
}

}  // namespace orvsim
