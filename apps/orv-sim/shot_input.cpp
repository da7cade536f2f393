#include "shot_input.h"

#include <cmath>
#include <limits>

#include "billiards/BallEngineConfig.h"
#include "exact_json.h"

namespace orvsim {

namespace {

using Json = rapidjson::Value;

[[noreturn]] void Fail(const std::string& field, const std::string& problem) { throw BadInput(field + ": " + problem); }

double Number(const Json& value, const std::string& field) {
  if (!value.IsNumber()) Fail(field, "expected a number");
  const double d = value.GetDouble();
  if (!std::isfinite(d)) Fail(field, "must be a finite number");
  return d;
}

std::int64_t Integer(const Json& value, const std::string& field, std::int64_t low, std::int64_t high) {
  if (!value.IsNumber()) Fail(field, "expected an integer");
  std::int64_t i = 0;
  if (value.IsInt64()) {
    i = value.GetInt64();
  } else {
    const double d = value.GetDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < -9.2e18 || d > 9.2e18) Fail(field, "expected an integer");
    i = static_cast<std::int64_t>(d);
  }
  if (i < low || i > high) Fail(field, "must be from " + std::to_string(low) + " to " + std::to_string(high));
  return i;
}

std::int32_t Int32(const Json& value, const std::string& field) {
  return static_cast<std::int32_t>(
      Integer(value, field, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

void WarnUnknown(const Json& object, const std::string& prefix, std::initializer_list<std::string_view> known,
                 std::vector<std::string>& warnings) {
  for (const auto& member : object.GetObject()) {
    const std::string_view name(member.name.GetString(), member.name.GetStringLength());
    bool found = false;
    for (const auto k : known) found = found || k == name;
    if (!found) warnings.push_back(prefix + std::string(name) + " is not a known field; ignored");
  }
}

BallInput ParseBall(const Json& value, std::size_t index, std::vector<std::string>& warnings) {
  const std::string at = "balls[" + std::to_string(index) + "]";
  if (!value.IsObject()) Fail(at, "expected an object");
  WarnUnknown(value, at + ".",
              {"number", "x", "y", "vx", "vy", "w", "rotation", "state", "pocketNum", "type", "radius"}, warnings);
  BallInput ball;
  auto number = [&](const char* name, std::optional<double>& out) {
    if (const auto it = value.FindMember(name); it != value.MemberEnd()) out = Number(it->value, at + "." + name);
  };
  number("x", ball.x);
  number("y", ball.y);
  number("vx", ball.vx);
  number("vy", ball.vy);
  number("radius", ball.radius);
  if (ball.radius && *ball.radius <= 0.0) Fail(at + ".radius", "must be positive");
  if (const auto it = value.FindMember("w"); it != value.MemberEnd()) {
    const Json& w = it->value;
    if (!w.IsObject()) Fail(at + ".w", "expected an object {\"x\", \"y\", \"z\"}");
    WarnUnknown(w, at + ".w.", {"x", "y", "z"}, warnings);
    if (const auto m = w.FindMember("x"); m != w.MemberEnd()) ball.wx = Number(m->value, at + ".w.x");
    if (const auto m = w.FindMember("y"); m != w.MemberEnd()) ball.wy = Number(m->value, at + ".w.y");
    if (const auto m = w.FindMember("z"); m != w.MemberEnd()) ball.wz = Number(m->value, at + ".w.z");
  }
  if (const auto it = value.FindMember("rotation"); it != value.MemberEnd()) {
    const Json& r = it->value;
    if (!r.IsArray() || r.Size() != 9) Fail(at + ".rotation", "expected 9 numbers, row by row");
    std::array<double, 9> m{};
    for (rapidjson::SizeType k = 0; k < 9; ++k) m[k] = Number(r[k], at + ".rotation[" + std::to_string(k) + "]");
    ball.rotation = m;
  }
  if (const auto it = value.FindMember("state"); it != value.MemberEnd()) {
    const auto state = Integer(it->value, at + ".state", std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max());
    if (state < 1 || state > 3) Fail(at + ".state", "must be 1, 2 or 3");
    ball.state = static_cast<std::int32_t>(state);
  }
  if (const auto it = value.FindMember("pocketNum"); it != value.MemberEnd()) {
    ball.pocketNum = Int32(it->value, at + ".pocketNum");
  }
  if (const auto it = value.FindMember("type"); it != value.MemberEnd()) ball.type = Int32(it->value, at + ".type");
  if (const auto it = value.FindMember("number"); it != value.MemberEnd()) {
    const auto n = static_cast<std::int64_t>(index);
    if (Integer(it->value, at + ".number", std::numeric_limits<std::int64_t>::min(),
                std::numeric_limits<std::int64_t>::max()) != n) {
      Fail(at + ".number", "must be " + std::to_string(index) + ": ball i of the list is number i");
    }
  }
  return ball;
}

}  // namespace

ShotInput ParseShotInput(std::string_view text, std::vector<std::string>& warnings) {
  rapidjson::Document doc;
  JsonParseError error;
  if (!ParseExactJson(text, doc, error)) {
    throw BadInput("malformed JSON at offset " + std::to_string(error.offset) + ": " + error.message);
  }
  if (!doc.IsObject()) Fail("(document)", "expected an object");
  WarnUnknown(doc, "", {"time", "maxCalls", "firstCollistionBall", "balls"}, warnings);

  ShotInput shot;
  shot.time = Billiards::BallEngineConfig::TIME;
  if (const auto it = doc.FindMember("time"); it != doc.MemberEnd()) {
    shot.time = Number(it->value, "time");
    if (shot.time <= 0.0) Fail("time", "must be positive");
  }
  shot.maxCalls = kDefaultMaxCalls;
  if (const auto it = doc.FindMember("maxCalls"); it != doc.MemberEnd()) {
    shot.maxCalls = Integer(it->value, "maxCalls", 1, std::numeric_limits<std::int64_t>::max());
  }
  if (const auto it = doc.FindMember("firstCollistionBall"); it != doc.MemberEnd()) {
    shot.firstCollistionBall = Int32(it->value, "firstCollistionBall");
  }
  const auto balls = doc.FindMember("balls");
  if (balls == doc.MemberEnd()) Fail("balls", "missing");
  if (!balls->value.IsArray()) Fail("balls", "expected a list of balls");
  const auto& list = balls->value;
  if (list.Empty()) Fail("balls", "must hold at least one ball (ball 0 is the cue ball)");
  if (list.Size() > kMaxBalls) Fail("balls", "at most " + std::to_string(kMaxBalls) + " balls");
  for (rapidjson::SizeType i = 0; i < list.Size(); ++i) shot.balls.push_back(ParseBall(list[i], i, warnings));
  return shot;
}

}  // namespace orvsim
