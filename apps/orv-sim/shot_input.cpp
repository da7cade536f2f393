/*
 * Turns the JSON text of a shot into a checked ShotInput. ParseShotInput chains the two stages:
 * ParseShotJson checks the size and the syntax, then ReadShot checks the fields and passes each
 * entry of the ball list to ParseBall. The first value that does not fit ends the work with a
 * BadInput naming the field, while unknown fields just add a warning. Values of the wrong form and
 * values over a limit are thrown as different kinds, so a caller can tell them apart.
 */
#include "shot_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "billiards/BallEngineConfig.h"
#include "exact_json.h"

namespace orvsim {

namespace {

using Json = rapidjson::Value;

// Builds messages such as "balls[2].x: expected a number"; never returns, so callers need no
// branch after it.
[[noreturn]] void Fail(const std::string& field, const std::string& problem) { throw BadInput(field + ": " + problem); }

// For input that is well formed but larger than the caller's ShotLimits allow.
[[noreturn]] void OverLimit(const std::string& field, const std::string& problem) {
  throw BadInput(BadInput::Kind::OverLimit, field + ": " + problem);
}

double Number(const Json& value, const std::string& field) { return JsonNumber(value, field); }

std::int64_t Integer(const Json& value, const std::string& field, std::int64_t low, std::int64_t high) {
  return JsonInteger(value, field, low, high);
}

// The range is checked on the 64-bit value first, so the cast cannot change it.
std::int32_t Int32(const Json& value, const std::string& field) {
  return static_cast<std::int32_t>(
      Integer(value, field, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Reads one entry of the list, whose index is also its ball number. Fields left out stay unset
// instead of becoming zero, so whoever builds the table can keep a new ball's own values.
BallInput ParseBall(const Json& value, std::size_t index, std::vector<std::string>& warnings) {
  const std::string at = "balls[" + std::to_string(index) + "]";
  if (!value.IsObject()) Fail(at, "expected an object");
  WarnUnknown(value, at + ".",
              {"number", "x", "y", "vx", "vy", "w", "rotation", "state", "pocketNum", "type", "radius"}, warnings);
  BallInput ball;
  // Leaves out untouched when the field is absent, which keeps "not given" distinct from an
  // explicit 0.
  auto number = [&](const char* name, std::optional<double>& out) {
    if (const auto it = value.FindMember(name); it != value.MemberEnd()) out = Number(it->value, at + "." + name);
  };
  number("x", ball.x);
  number("y", ball.y);
  number("vx", ball.vx);
  number("vy", ball.vy);
  number("radius", ball.radius);
  // Zero is refused as well as negative values; an absent radius skips the test.
  if (ball.radius && *ball.radius <= 0.0) Fail(at + ".radius", "must be positive");
  if (const auto it = value.FindMember("w"); it != value.MemberEnd()) {
    const Json& w = it->value;
    if (!w.IsObject()) Fail(at + ".w", "expected an object {\"x\", \"y\", \"z\"}");
    WarnUnknown(w, at + ".w.", {"x", "y", "z"}, warnings);
    // The components are independent: {"z": 2.5} sets wz and leaves wx and wy unset.
    if (const auto m = w.FindMember("x"); m != w.MemberEnd()) ball.wx = Number(m->value, at + ".w.x");
    if (const auto m = w.FindMember("y"); m != w.MemberEnd()) ball.wy = Number(m->value, at + ".w.y");
    if (const auto m = w.FindMember("z"); m != w.MemberEnd()) ball.wz = Number(m->value, at + ".w.z");
  }
  if (const auto it = value.FindMember("rotation"); it != value.MemberEnd()) {
    const Json& r = it->value;
    if (!r.IsArray() || r.Size() != 9) Fail(at + ".rotation", "expected 9 numbers, row by row");
    // Filled completely before it is assigned, and kept row by row: entry 3 is the first number of
    // the second row.
    std::array<double, 9> m{};
    for (rapidjson::SizeType k = 0; k < 9; ++k) m[k] = Number(r[k], at + ".rotation[" + std::to_string(k) + "]");
    ball.rotation = m;
  }
  if (const auto it = value.FindMember("state"); it != value.MemberEnd()) {
    // The full 64-bit range is let through so that a value like 4 gets the specific message below
    // and not the general one about a range.
    const auto state = Integer(it->value, at + ".state", std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max());
    if (state < 1 || state > 3) Fail(at + ".state", "must be 1, 2 or 3");
    ball.state = static_cast<std::int32_t>(state);
  }
  if (const auto it = value.FindMember("pocketNum"); it != value.MemberEnd()) {
    ball.pocketNum = Int32(it->value, at + ".pocketNum");
  }
  if (const auto it = value.FindMember("type"); it != value.MemberEnd()) ball.type = Int32(it->value, at + ".type");
  // The field can only confirm the position in the list: at index 2, nothing but 2 is accepted. A
  // result's balls carry it, so they can serve as input again as long as their order is kept.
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

// NaN and infinities arrive from the parser as doubles and pass IsNumber, so the finite test is
// what refuses them.
double JsonNumber(const Json& value, const std::string& field) {
  if (!value.IsNumber()) Fail(field, "expected a number");
  const double d = value.GetDouble();
  if (!std::isfinite(d)) Fail(field, "must be a finite number");
  return d;
}

// Accepts any spelling of a whole number, so 3, 3.0 and 3e0 all give 3, while 2.5 is refused. The
// bounds low and high are inclusive.
std::int64_t JsonInteger(const Json& value, const std::string& field, std::int64_t low, std::int64_t high) {
  if (!value.IsNumber()) Fail(field, "expected an integer");
  std::int64_t i = 0;
  if (value.IsInt64()) {
    i = value.GetInt64();
  } else {
    const double d = value.GetDouble();
    // The bounds lie just inside the 64-bit range, which ends near 9.223e18, so the cast below is
    // defined. NaN and infinities are stopped by the first test.
    if (!std::isfinite(d) || d != std::floor(d) || d < -9.2e18 || d > 9.2e18) Fail(field, "expected an integer");
    i = static_cast<std::int64_t>(d);
  }
  if (i < low || i > high) Fail(field, "must be from " + std::to_string(low) + " to " + std::to_string(high));
  return i;
}

// Looks at one level of members only; nested objects need a call of their own. With prefix
// "balls[0]." a member "spin" gives "balls[0].spin is not a known field; ignored".
void WarnUnknown(const Json& object, const std::string& prefix, std::initializer_list<std::string_view> known,
                 std::vector<std::string>& warnings) {
  for (const auto& member : object.GetObject()) {
    // The explicit length matters because a JSON name may contain a null character.
    const std::string_view name(member.name.GetString(), member.name.GetStringLength());
    bool found = false;
    for (const auto k : known) found = found || k == name;
    if (!found) warnings.push_back(prefix + std::string(name) + " is not a known field; ignored");
  }
}

// The size is tested before parsing, so an oversized text costs no parsing work. It counts as over
// a limit, whereas malformed JSON gets the plain kind of BadInput.
void ParseShotJson(std::string_view text, rapidjson::Document& doc, std::size_t maxBytes) {
  if (text.size() > maxBytes) {
    throw BadInput(BadInput::Kind::OverLimit, "(document): " + std::to_string(text.size()) + " bytes; the limit is " +
                                                  std::to_string(maxBytes) + " bytes");
  }
  JsonParseError error;
  if (!ParseExactJson(text, doc, error)) {
    throw BadInput("malformed JSON at offset " + std::to_string(error.offset) + ": " + error.message);
  }
}

// Returns the id as JSON text ready to be put into an answer: "shot-17" keeps its quotes and 17
// stays bare. An absent id, or one of another type, gives an empty string and no exception, so
// this also works on a document that ReadShot would refuse.
std::string IdOf(const Json& doc) {
  if (!doc.IsObject()) return {};
  const auto it = doc.FindMember("id");
  if (it == doc.MemberEnd()) return {};
  std::string text;
  if (it->value.IsString()) {
    AppendJsonString(text, std::string_view(it->value.GetString(), it->value.GetStringLength()));
  } else if (it->value.IsInt64()) {
    text = std::to_string(it->value.GetInt64());
  }
  return text;
}

// Checks the fields in a fixed order, so with several mistakes the one reported does not depend on
// their order in the text. Only balls is required.
ShotInput ReadShot(const Json& doc, std::vector<std::string>& warnings, const ShotLimits& limits,
                   std::initializer_list<std::string_view> extraFields) {
  if (!doc.IsObject()) Fail("(document)", "expected an object");
  std::vector<std::string_view> known = {"format", "id", "time", "maxCalls", "firstCollistionBall", "balls"};
  // Lets a caller that handles further fields itself admit them without a warning.
  known.insert(known.end(), extraFields.begin(), extraFields.end());
  // The names are a list built at run time, which WarnUnknown's initializer_list parameter cannot
  // take, so the same test is repeated here.
  for (const auto& member : doc.GetObject()) {
    const std::string_view name(member.name.GetString(), member.name.GetStringLength());
    if (std::find(known.begin(), known.end(), name) == known.end())
      warnings.push_back(std::string(name) + " is not a known field; ignored");
  }

  ShotInput shot;
  // A shot without a format is read as kFormat.
  if (const auto it = doc.FindMember("format"); it != doc.MemberEnd()) {
    const auto format = Integer(it->value, "format", std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::int64_t>::max());
    if (format != kFormat)
      Fail("format",
           std::to_string(format) + " is not a format this orv-sim reads; it reads format " + std::to_string(kFormat));
  }
  if (const auto it = doc.FindMember("id"); it != doc.MemberEnd()) {
    // These are the kinds IdOf can write out; for others it would return an empty text and the id
    // would be lost silently. A whole number written as a double is therefore refused too.
    if (!(it->value.IsString() && it->value.GetStringLength() <= 256) && !it->value.IsInt64())
      Fail("id", "expected a string of at most 256 bytes or an integer");
    shot.id = IdOf(doc);
  }
  // Stands when the shot gives no time of its own.
  shot.time = Billiards::BallEngineConfig::TIME;
  if (const auto it = doc.FindMember("time"); it != doc.MemberEnd()) {
    shot.time = Number(it->value, "time");
    if (shot.time <= 0.0) Fail("time", "must be positive");
    if (shot.time > limits.maxStep) {
      char limit[32];
      // %g prints 0.1 as "0.1", where std::to_string would give "0.100000".
      std::snprintf(limit, sizeof limit, "%g", limits.maxStep);
      OverLimit("time", std::string("a step of at most ") + limit + " s is allowed");
    }
  }
  // A caller may allow fewer calls than the usual default: with a limit of 5000, a shot that names
  // no maxCalls gets 5000.
  shot.maxCalls = std::min(kDefaultMaxCalls, limits.maxCalls);
  if (const auto it = doc.FindMember("maxCalls"); it != doc.MemberEnd()) {
    // Zero and negative counts fail here as wrong values. The upper end is left open so that a
    // count that is too high is reported as over a limit by the next test.
    shot.maxCalls = Integer(it->value, "maxCalls", 1, std::numeric_limits<std::int64_t>::max());
    if (shot.maxCalls > limits.maxCalls)
      OverLimit("maxCalls", "at most " + std::to_string(limits.maxCalls) + " calls are allowed");
  }
  if (const auto it = doc.FindMember("firstCollistionBall"); it != doc.MemberEnd()) {
    shot.firstCollistionBall = Int32(it->value, "firstCollistionBall");
  }
  const auto balls = doc.FindMember("balls");
  if (balls == doc.MemberEnd()) Fail("balls", "missing");
  if (!balls->value.IsArray()) Fail("balls", "expected a list of balls");
  const auto& list = balls->value;
  // The count is settled before any ball is parsed, so an overlong list is refused without reading
  // its entries.
  if (list.Empty()) Fail("balls", "must hold at least one ball (ball 0 is the cue ball)");
  if (list.Size() > limits.maxBalls) OverLimit("balls", "at most " + std::to_string(limits.maxBalls) + " balls");
  // List order is kept, so shot.balls[i] is ball number i, which ParseBall relies on when it
  // checks "number".
  for (rapidjson::SizeType i = 0; i < list.Size(); ++i) shot.balls.push_back(ParseBall(list[i], i, warnings));
  return shot;
}

// For callers with just the text of one shot; the document is dropped on return, and no extra
// fields are admitted.
ShotInput ParseShotInput(std::string_view text, std::vector<std::string>& warnings, const ShotLimits& limits) {
  rapidjson::Document doc;
  ParseShotJson(text, doc, limits.maxBytes);
  return ReadShot(doc, warnings, limits);
}

}  // namespace orvsim
