/*
 * Builds a table from a parsed shot, steps the engine through it and writes the outcome as JSON.
 * The constructor fills the ball list and hands it to the engine; Play then advances the shot and
 * gathers the call count, return digits and captures, which AppendShotResult writes with the
 * balls' final state. CheckPlausible stands apart: it reads an already built ball list, throws on
 * the first rule broken and changes nothing.
 */
#include "shot_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "billiards/BallEngineConfig.h"
#include "billiards/render/VisualBall.h"
#include "exact_json.h"

namespace orvsim {

namespace {

// Writes through the ball's own position, velocity, w and rotation objects. A field without a
// value is skipped, so what the ball held before the call survives.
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
  // Puts a comma before each name, so it can only follow a first member, here number.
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

// Leaves the object open, so whatever follows must begin with a comma and add the closing brace.
// The id goes in as it is because it is already JSON text: a string id carries its own quotes.
void AppendHead(std::string& out, const std::string& id) {
  out += "{\"format\":" + std::to_string(kFormat);
  if (!id.empty()) out += ",\"id\":" + id;
}

[[noreturn]] void Implausible(const std::string& reason) { throw BadInput(BadInput::Kind::Implausible, reason); }

std::string Number(double value) {
  std::string text;
  AppendDouble(text, value);
  return text;
}

}  // namespace

Shot::Shot(const ShotInput& input, bool withViews) : step_(input.time), maxCalls_(input.maxCalls), id_(input.id) {
  // Built as TableData::InitBalls builds them, without its process-wide BALL_COUNT.
  auto& list = *table_.AllBallArr();
  // The index becomes the ball's number and the list keeps the input's order, so the indexes in
  // pocketed_ refer to the input's balls.
  for (std::size_t i = 0; i < input.balls.size(); ++i) {
    auto ball = std::make_shared<Billiards::LogicalBall>(11.0);
    ball->number = static_cast<std::uint32_t>(i);
    // The default is capped at 14: ball 3 gets type 3, while balls 14 and 15 both get 14.
    // ApplyBall runs afterwards, so a type in the input wins.
    ball->type = static_cast<std::int32_t>(std::min<std::size_t>(i, 14));
    ApplyBall(input.balls[i], *ball);
    if (withViews) {
      ball->visualBall = std::make_shared<Billiards::VisualBall>(ball);
      ball->UpdateVisualBall();
    }
    list.push_back(ball);
  }
  engine_.Init(table_.AllBallArr(), table_.PocketPoints(), table_.Vertexs());
  // Set after Init, so the input's value stands whatever Init does with this field.
  engine_.firstCollistionBall = input.firstCollistionBall;
}

void Shot::Play(const std::function<void(std::int64_t)>& afterCall, std::optional<Clock::time_point> deadline) {
  const auto& list = balls();
  std::vector<std::int32_t> before(list.size());
  // Lets the engine give up inside a long call; the test at the top of the loop only notices
  // lateness between calls.
  if (deadline) engine_.SetAbortCheck([d = *deadline] { return Clock::now() > d; });
  while (calls_ < maxCalls_) {
    if (deadline && Clock::now() > *deadline)
      throw OverBudget("over the time budget after " + std::to_string(calls_) + " calls");
    // The engine changes the states in place, so a capture shows only against a copy taken before
    // the call.
    for (std::size_t i = 0; i < list.size(); ++i) before[i] = list[i]->state;
    bool more = false;
    try {
      more = engine_.RunBallCollision(step_);
    } catch (const Billiards::StepAborted&) {
      // The aborted call is not counted, hence the plus one: after 7 complete calls the message
      // names call 8.
      throw OverBudget("over the time budget in call " + std::to_string(calls_ + 1));
    }
    ++calls_;
    // One digit per completed call, so returns_ is as long as calls_. A shot that comes to rest in
    // its third call gives 110.
    returns_ += more ? '1' : '0';
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (before[i] == Billiards::LogicalBall::nSTATE_IN_PLAY &&
          list[i]->state == Billiards::LogicalBall::nSTATE_IN_POCKET)
        pocketed_.push_back(static_cast<int>(i));
    }
    // Runs for the last call too, but before finished_ is set, so the callback still sees
    // finished() as false.
    if (afterCall) afterCall(calls_);
    if (!more) {
      finished_ = true;
      break;
    }
  }
}

void AppendShotResult(std::string& out, const Shot& shot, bool open) {
  AppendHead(out, shot.id());
  out += ",\"calls\":" + std::to_string(shot.calls()) + ",\"finished\":" + (shot.finished() ? "true" : "false") +
         ",\"returns\":\"" + shot.returns() +
         "\",\"firstCollistionBall\":" + std::to_string(shot.firstCollistionBall()) + ",\"pocketed\":[";
  for (std::size_t i = 0; i < shot.pocketed().size(); ++i) {
    if (i) out += ',';
    out += std::to_string(shot.pocketed()[i]);
  }
  out += "],\"balls\":[";
  const auto& balls = shot.balls();
  for (std::size_t i = 0; i < balls.size(); ++i) {
    if (i) out += ',';
    AppendBall(out, *balls[i]);
  }
  out += ']';
  if (!open) out += '}';
}

const char* KindName(BadInput::Kind kind) {
  switch (kind) {
    case BadInput::Kind::Malformed: return "malformed";
    case BadInput::Kind::OverLimit: return "over-limit";
    case BadInput::Kind::Implausible: return "implausible";
  }
  return "malformed";
}

// kind is a string rather than BadInput::Kind because the server also reports kinds such as
// overloaded. The message is escaped here; id must already be JSON text.
void AppendError(std::string& out, const std::string& id, const std::string& kind, const std::string& message) {
  AppendHead(out, id);
  out += ",\"error\":";
  AppendJsonString(out, message);
  out += ",\"kind\":";
  AppendJsonString(out, kind);
  out += '}';
}

bool InsideTable(double x, double y) {
  // Even-odd rule over the 28 cushion points.
  const auto& p = Billiards::BallEngineConfig::TABLE_POINTS;
  constexpr std::size_t n = std::size(Billiards::BallEngineConfig::TABLE_POINTS);
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = p[i][0], yi = p[i][1], xj = p[j][0], yj = p[j][1];
    // The first two comparisons differ only if the edge crosses height y, so a level edge is
    // skipped and yj - yi is never zero in the division. For y = 5, an edge from (0, 0) to (10,
    // 10) crosses at x = 5; a point at x = 3 lies left of it and flips inside.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

void CheckPlausible(const Billiards::LogicalBallList& balls, int firstCollistionBall,
                    const PlausibilityLimits& limits) {
  if (balls.size() > limits.maxBalls)
    Implausible("balls: " + std::to_string(balls.size()) + " balls; a table holds at most " +
                std::to_string(limits.maxBalls));
  if (firstCollistionBall < 0 || static_cast<std::size_t>(firstCollistionBall) >= balls.size())
    Implausible("firstCollistionBall: " + std::to_string(firstCollistionBall) + " names no ball (0 for none, 1 to " +
                std::to_string(balls.size() - 1) + ")");
  for (std::size_t i = 0; i < balls.size(); ++i) {
    const Billiards::LogicalBall& b = *balls[i];
    const std::string at = "balls[" + std::to_string(i) + "]";
    if (b.type < 0 || b.type > limits.maxType)
      Implausible(at + ".type: " + std::to_string(b.type) + " is no ball (0 to " + std::to_string(limits.maxType) +
                  ")");
    if (b.radius < limits.minRadius || b.radius > limits.maxRadius)
      Implausible(at + ".radius: " + Number(b.radius) + " is outside " + Number(limits.minRadius) + " to " +
                  Number(limits.maxRadius));
    // Type and radius are checked for each ball, but one out of play needs only a valid pocket
    // besides; its position, speed and spin are not looked at.
    if (b.state != Billiards::LogicalBall::nSTATE_IN_PLAY) {
      if (b.pocketNum < 0 || b.pocketNum > 5)
        Implausible(at + ".pocketNum: " + std::to_string(b.pocketNum) + " names no pocket (0 to 5)");
      continue;
    }
    if (!InsideTable(b.position->x, b.position->y))
      Implausible(at + ": (" + Number(b.position->x) + ", " + Number(b.position->y) + ") is outside the table");
    const double speed = std::hypot(b.velocity->x, b.velocity->y);
    if (speed > limits.maxSpeed)
      Implausible(at + ": a speed of " + Number(speed) + " is beyond the cap of " + Number(limits.maxSpeed) +
                  " units/s");
    const double spin = std::sqrt(b.w->x * b.w->x + b.w->y * b.w->y + b.w->z * b.w->z);
    if (spin > limits.maxSpin)
      Implausible(at + ": a spin of " + Number(spin) + " is beyond the cap of " + Number(limits.maxSpin) + " rad/s");
    for (std::size_t j = i + 1; j < balls.size(); ++j) {
      const Billiards::LogicalBall& o = *balls[j];
      if (o.state != Billiards::LogicalBall::nSTATE_IN_PLAY) continue;
      const double distance = std::hypot(o.position->x - b.position->x, o.position->y - b.position->y);
      // Two balls of radius 11 touch at 22, so a distance of 21.9999995 passes and 21.99 is
      // refused.
      if (distance < b.radius + o.radius - limits.overlapTolerance)
        Implausible(at + " and balls[" + std::to_string(j) + "] overlap: their centres are " + Number(distance) +
                    " apart");
    }
  }
}

}  // namespace orvsim
