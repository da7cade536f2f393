#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "billiards/BallEngineConfig.h"
#include "billiards/CollisionEngine.h"
#include "billiards/TableData.h"
#include "commands.h"
#include "engine/whole_file.h"
#include "exact_json.h"
#include "frame_writer.h"
#include "shot_input.h"

namespace orvsim {

namespace {

constexpr const char* kFormat = R"(Input (a file, or standard input when SHOT is "-" or absent):
  { "time": 0.015,              step length in seconds (default: the table's TIME, 0.015)
    "maxCalls": 100000,         most RunBallCollision calls to make (default 100000)
    "firstCollistionBall": 0,   its value before the first call (default 0)
    "balls": [ { "x", "y", "vx", "vy", "w": {"x","y","z"},
                 "rotation": [9 numbers, row by row], "state": 1|2|3,
                 "pocketNum", "type", "radius" }, ... ] }
  Ball i of the list is ball number i; the list's length is the ball count.
  Every field of a ball may be left out: it keeps the value of a new table
  (at (0, 0), at rest, identity rotation, state 1, radius 11, type min(i, 14)).
  Numbers are read exactly; NaN and infinities are refused.

Output (standard output, one line):
  {"calls": N, "returns": "11...10", "firstCollistionBall": n,
   "balls": [{"number", "state", "pocketNum", "x", "y", "vx", "vy",
              "w": {"x","y","z"}, "rotation": [9 numbers]}, ...]}
  "returns" has one character per call, 1 for true and 0 for false. Each
  number is the shortest text that reads back to the same double ("nan",
  "inf" and "-inf" as strings). --trace adds "trace": one entry per call,
  {"call": k, "balls": [[x, y, state], ...]}.

--frames DIR draws the whole table (cushions, pockets, balls with their
  shadows and highlights) before the first call and after every call, as
  DIR/frame_00000.png, frame_00001.png, ... (900 x 500, one pixel per table unit).

Exit codes: 0 done; 2 bad input (one line on stderr naming the field, nothing on stdout).
)";

// The shot's text from the file, or from standard input for "-".
engine::FileStatus ReadAll(const std::string& file, std::string& text) {
  if (file != "-") return engine::ReadWholeFile(file, text);
  text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  return std::cin.bad() ? engine::FileStatus::FromCode("read", "stdin", EIO) : engine::FileStatus();
}

void ApplyBall(const BallInput& in, Billiards::LogicalBall& ball) {
  if (in.x) ball.position->x = *in.x;
  if (in.y) ball.position->y = *in.y;
  if (in.vx) ball.velocity->x = *in.vx;
  if (in.vy) ball.velocity->y = *in.vy;
  if (in.wx) ball.w->x = *in.wx;
  if (in.wy) ball.w->y = *in.wy;
  if (in.wz) ball.w->z = *in.wz;
  if (in.radius) ball.radius = *in.radius;
  if (in.state) ball.state = *in.state;
  if (in.pocketNum) ball.pocketNum = *in.pocketNum;
  if (in.type) ball.type = *in.type;
  if (in.rotation) {
    const auto& m = *in.rotation;
    Billiards::Matrix3D& r = *ball.rotation;
    r.n11 = m[0], r.n12 = m[1], r.n13 = m[2];
    r.n21 = m[3], r.n22 = m[4], r.n23 = m[5];
    r.n31 = m[6], r.n32 = m[7], r.n33 = m[8];
  }
}

void AppendBall(std::string& out, const Billiards::LogicalBall& b) {
  auto field = [&](const char* name, double value) {
    out += ",\"";
    out += name;
    out += "\":";
    AppendDouble(out, value);
  };
  out += "{\"number\":" + std::to_string(b.number) + ",\"state\":" + std::to_string(b.state) +
         ",\"pocketNum\":" + std::to_string(b.pocketNum);
  field("x", b.position->x);
  field("y", b.position->y);
  field("vx", b.velocity->x);
  field("vy", b.velocity->y);
  out += ",\"w\":{\"x\":";
  AppendDouble(out, b.w->x);
  out += ",\"y\":";
  AppendDouble(out, b.w->y);
  out += ",\"z\":";
  AppendDouble(out, b.w->z);
  out += "},\"rotation\":[";
  const Billiards::Matrix3D& r = *b.rotation;
  const double rows[9] = {r.n11, r.n12, r.n13, r.n21, r.n22, r.n23, r.n31, r.n32, r.n33};
  for (int k = 0; k < 9; ++k) {
    if (k) out += ',';
    AppendDouble(out, rows[k]);
  }
  out += "]}";
}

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

int FrameFailed(const FrameWriter& frames) {
  std::fprintf(stderr, "orv-sim: %s\n", frames.Error().c_str());
  return kFailed;
}

}  // namespace

void AddShotOptions(CLI::App& app, ShotOptions& options) {
  app.add_option("SHOT", options.file, "shot file (JSON); \"-\" or none reads standard input");
  app.add_flag("--trace", options.trace, "add every ball's position and state after each call");
  app.add_option("--frames", options.frames,
                 "draw the table before the first call and after every call as PNG frames in this folder");
  app.footer(kFormat);
}

int RunShot(const ShotOptions& options) {
  const std::string source = options.file == "-" ? "stdin" : options.file;
  std::string text;
  if (const engine::FileStatus status = ReadAll(options.file, text); status.failed()) {
    std::fprintf(stderr, "orv-sim: %s: cannot read: %s\n", source.c_str(), status.reason().c_str());
    return kBadInput;
  }
  ShotInput shot;
  std::vector<std::string> warnings;
  try {
    shot = ParseShotInput(text, warnings);
  } catch (const BadInput& e) {
    std::fprintf(stderr, "orv-sim: %s: %s\n", source.c_str(), e.what());
    return kBadInput;
  }
  for (const auto& w : warnings) std::fprintf(stderr, "orv-sim: %s: warning: %s\n", source.c_str(), w.c_str());

  std::unique_ptr<FrameWriter> frames;
  if (!options.frames.empty()) {
    frames = std::make_unique<FrameWriter>(options.frames);
    if (!frames->Ready()) {
      std::fprintf(stderr, "orv-sim: %s: %s\n", options.frames.c_str(), frames->Error().c_str());
      return kBadInput;
    }
  }
  Billiards::BallEngineConfig::BALL_COUNT = static_cast<int>(shot.balls.size());
  Billiards::TableData table;
  table.InitBalls();
  const auto& balls = *table.AllBallArr();
  for (std::size_t i = 0; i < balls.size(); ++i) ApplyBall(shot.balls[i], *balls[i]);
  if (frames && !frames->Write(0, balls)) return FrameFailed(*frames);
  Billiards::CollisionEngine engine;
  engine.Init(table.AllBallArr(), table.PocketPoints(), table.Vertexs());
  engine.firstCollistionBall = shot.firstCollistionBall;

  std::string returns;
  std::string trace;
  std::int64_t calls = 0;
  while (calls < shot.maxCalls) {
    const bool more = engine.RunBallCollision(shot.time);
    ++calls;
    returns += more ? '1' : '0';
    if (options.trace) {
      if (calls > 1) trace += ',';
      AppendTraceEntry(trace, calls, balls);
    }
    if (frames && !frames->Write(calls, balls)) return FrameFailed(*frames);
    if (!more) break;
  }
  if (frames)
    std::fprintf(stderr, "orv-sim: wrote %lld frames to %s\n", static_cast<long long>(calls + 1),
                 options.frames.c_str());

  std::string out = "{\"calls\":" + std::to_string(calls) + ",\"returns\":\"" + returns +
                    "\",\"firstCollistionBall\":" + std::to_string(engine.firstCollistionBall) + ",\"balls\":[";
  for (std::size_t i = 0; i < balls.size(); ++i) {
    if (i) out += ',';
    AppendBall(out, *balls[i]);
  }
  out += ']';
  if (options.trace) out += ",\"trace\":[" + trace + ']';
  out += "}\n";
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "orv-sim: cannot write the result: %s\n", std::strerror(errno));
    return kFailed;
  }
  return kOk;
}

}  // namespace orvsim
