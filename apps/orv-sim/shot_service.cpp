/*
 * Turns a shot, as text or already parsed, into the JSON answer for playing it or for checking a
 * client's claim about it. Text is parsed by Play, and both forms meet in PlayDocument, which
 * reads the shot, reads the claim if asked, runs the plausibility checks, plays, and writes either
 * the result or the comparison. The helpers report bad input by throwing BadInput, which Play and
 * PlayDocument turn into a Refused answer. Everything built on the way is local to the call, so
 * the functions share no mutable state.
 */
#include "shot_service.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "exact_json.h"

namespace orvsim {

namespace {

using Json = rapidjson::Value;

// One claimed ball: any of its quantities, compared only where given.
struct ClaimedBall {
  // Held in 64 bits, though ReadClaim admits only 1 to 3 for state and the 32-bit range for
  // pocketNum.
  std::optional<std::int64_t> state, pocketNum;
  std::optional<double> x, y, vx, vy, wx, wy, wz;
  std::optional<std::array<double, 9>> rotation;
};

// Entry i of balls is the claim for ball i of the shot. ReadClaim makes sure there are exactly as
// many entries as balls, which FirstDifference relies on when it indexes both lists together.
struct Claim {
  std::vector<ClaimedBall> balls;
  std::optional<int> firstCollistionBall;
  std::optional<std::vector<int>> pocketed;
};

// Both helpers always throw, so the code after a failed test can use the iterator or value without
// an else branch.
[[noreturn]] void Fail(const std::string& field, const std::string& problem) { throw BadInput(field + ": " + problem); }
[[noreturn]] void Implausible(const std::string& reason) { throw BadInput(BadInput::Kind::Implausible, reason); }

// Checks the form of the claim only: types, list lengths and integer ranges. Whether a ball number
// names a ball is left to CheckClaimPlausible, because that test can be switched off while these
// cannot.
Claim ReadClaim(const Json& doc, std::size_t ballCount, std::vector<std::string>& warnings) {
  const auto it = doc.FindMember("claim");
  if (it == doc.MemberEnd()) Fail("claim", "missing: the client's result to compare");
  const Json& claim = it->value;
  if (!claim.IsObject()) Fail("claim", "expected an object");
  WarnUnknown(claim, "claim.", {"balls", "firstCollistionBall", "pocketed"}, warnings);
  Claim c;
  const auto balls = claim.FindMember("balls");
  if (balls == claim.MemberEnd()) Fail("claim.balls", "missing");
  if (!balls->value.IsArray() || balls->value.Size() != ballCount)
    Fail("claim.balls", "expected a list of " + std::to_string(ballCount) + " balls, one for each ball of the shot");
  for (rapidjson::SizeType i = 0; i < balls->value.Size(); ++i) {
    const Json& b = balls->value[i];
    const std::string at = "claim.balls[" + std::to_string(i) + "]";
    if (!b.IsObject()) Fail(at, "expected an object");
    WarnUnknown(b, at + ".", {"number", "state", "pocketNum", "x", "y", "vx", "vy", "w", "rotation"}, warnings);
    ClaimedBall ball;
    // Leaves out unset when the member is absent, which later means "not compared". The member
    // name and the field path are separate because "x" is looked up both in the ball and in its
    // "w", and the message must tell them apart.
    auto number = [&](const Json& object, const char* name, const std::string& field, std::optional<double>& out) {
      if (const auto m = object.FindMember(name); m != object.MemberEnd()) out = JsonNumber(m->value, field);
    };
    number(b, "x", at + ".x", ball.x);
    number(b, "y", at + ".y", ball.y);
    number(b, "vx", at + ".vx", ball.vx);
    number(b, "vy", at + ".vy", ball.vy);
    if (const auto m = b.FindMember("w"); m != b.MemberEnd()) {
      if (!m->value.IsObject()) Fail(at + ".w", "expected an object {\"x\", \"y\", \"z\"}");
      number(m->value, "x", at + ".w.x", ball.wx);
      number(m->value, "y", at + ".w.y", ball.wy);
      number(m->value, "z", at + ".w.z", ball.wz);
    }
    if (const auto m = b.FindMember("rotation"); m != b.MemberEnd()) {
      if (!m->value.IsArray() || m->value.Size() != 9) Fail(at + ".rotation", "expected 9 numbers, row by row");
      std::array<double, 9> r{};
      for (rapidjson::SizeType k = 0; k < 9; ++k)
        r[k] = JsonNumber(m->value[k], at + ".rotation[" + std::to_string(k) + "]");
      ball.rotation = r;
    }
    if (const auto m = b.FindMember("state"); m != b.MemberEnd())
      ball.state = JsonInteger(m->value, at + ".state", 1, 3);
    if (const auto m = b.FindMember("pocketNum"); m != b.MemberEnd())
      ball.pocketNum = JsonInteger(m->value, at + ".pocketNum", -(1LL << 31), (1LL << 31) - 1);
    // The number is optional and is not stored; it only proves that the client listed the balls in
    // order. The wide bounds let a wrong number reach the clearer message: 5 in the entry at index
    // 2 passes JsonInteger and is then refused with "must be 2".
    if (const auto m = b.FindMember("number"); m != b.MemberEnd()) {
      if (JsonInteger(m->value, at + ".number", -(1LL << 62), 1LL << 62) != static_cast<std::int64_t>(i))
        Fail(at + ".number", "must be " + std::to_string(i) + ": ball i of the list is number i");
    }
    c.balls.push_back(ball);
  }
  // The bounds are those of a 32-bit integer, so the cast to int loses nothing.
  if (const auto m = claim.FindMember("firstCollistionBall"); m != claim.MemberEnd())
    c.firstCollistionBall =
        static_cast<int>(JsonInteger(m->value, "claim.firstCollistionBall", -(1LL << 31), (1LL << 31) - 1));
  if (const auto m = claim.FindMember("pocketed"); m != claim.MemberEnd()) {
    if (!m->value.IsArray() || m->value.Size() > ballCount)
      Fail("claim.pocketed", "expected a list of at most " + std::to_string(ballCount) + " ball numbers");
    std::vector<int> numbers;
    for (rapidjson::SizeType k = 0; k < m->value.Size(); ++k)
      numbers.push_back(static_cast<int>(
          JsonInteger(m->value[k], "claim.pocketed[" + std::to_string(k) + "]", -(1LL << 31), (1LL << 31) - 1)));
    c.pocketed = numbers;
  }
  return c;
}

// Refuses claims that no simulation could confirm. PlayDocument calls it before playing, and only
// when options.checks is set.
void CheckClaimPlausible(const Claim& claim, std::size_t ballCount) {
  const std::string range = "0 to " + std::to_string(ballCount - 1);
  // With 16 balls only 0 to 15 pass, so -1 is refused as naming no ball. A client with nothing to
  // claim here leaves the field out.
  if (claim.firstCollistionBall &&
      (*claim.firstCollistionBall < 0 || static_cast<std::size_t>(*claim.firstCollistionBall) >= ballCount))
    Implausible("claim.firstCollistionBall: " + std::to_string(*claim.firstCollistionBall) + " names no ball (" +
                range + ")");
  if (claim.pocketed) {
    std::vector<int> seen;
    for (const int n : *claim.pocketed) {
      if (n < 0 || static_cast<std::size_t>(n) >= ballCount)
        Implausible("claim.pocketed: " + std::to_string(n) + " names no ball (" + range + ")");
      // A linear search is enough, as ReadClaim has already limited the list to one entry per
      // ball.
      if (std::find(seen.begin(), seen.end(), n) != seen.end())
        Implausible("claim.pocketed: ball " + std::to_string(n) + " is named twice");
      seen.push_back(n);
    }
  }
  for (std::size_t i = 0; i < claim.balls.size(); ++i) {
    const ClaimedBall& b = claim.balls[i];
    // A claim without a state is treated as state 1, so its position is tested; states 2 and 3 are
    // exempt. Both coordinates are needed, so a claim giving only x passes.
    if (b.state.value_or(1) == 1 && b.x && b.y && !InsideTable(*b.x, *b.y))
      Implausible("claim.balls[" + std::to_string(i) + "]: a ball in play outside the table");
  }
}

// The first claimed quantity that differs from the simulation, as the
// answer's "difference" object; empty when everything claimed is identical.
// Doubles are compared as numbers (so -0 equals 0).
std::string FirstDifference(const Claim& claim, const Shot& shot) {
  std::string out;
  // Returns true on a difference and leaves the finished object in out, so the caller can return
  // out at once. There is no tolerance: 1.0 against 1.0000000000000002 counts as different.
  auto doubleDiff = [&](std::size_t ball, const std::string& quantity, double claimed, double simulated) {
    if (claimed == simulated) return false;
    out = "{\"ball\":" + std::to_string(ball) + ",\"quantity\":\"" + quantity + "\",\"claimed\":";
    AppendDouble(out, claimed);
    out += ",\"simulated\":";
    AppendDouble(out, simulated);
    out += '}';
    return true;
  };
  // The ball is optional because firstCollistionBall belongs to the whole shot. Its difference
  // reads {"quantity":"firstCollistionBall","claimed":3,"simulated":5}, without a "ball" member.
  auto intDiff = [&](std::optional<std::size_t> ball, const std::string& quantity, std::int64_t claimed,
                     std::int64_t simulated) {
    if (claimed == simulated) return false;
    out = "{";
    if (ball) out += "\"ball\":" + std::to_string(*ball) + ",";
    out += "\"quantity\":\"" + quantity + "\",\"claimed\":" + std::to_string(claimed) +
           ",\"simulated\":" + std::to_string(simulated) + "}";
    return true;
  };
  const auto& balls = shot.balls();
  for (std::size_t i = 0; i < claim.balls.size(); ++i) {
    const ClaimedBall& c = claim.balls[i];
    const Billiards::LogicalBall& b = *balls[i];
    if (c.state && intDiff(i, "state", *c.state, b.state)) return out;
    if (c.pocketNum && intDiff(i, "pocketNum", *c.pocketNum, b.pocketNum)) return out;
    // Pairs each claimed value with its name and simulated counterpart. The order of the rows
    // decides which difference is reported first, and the verify command's help text promises this
    // order.
    const std::pair<const std::optional<double>*, std::pair<const char*, double>> doubles[] = {
        {&c.x, {"x", b.position->x}},   {&c.y, {"y", b.position->y}}, {&c.vx, {"vx", b.velocity->x}},
        {&c.vy, {"vy", b.velocity->y}}, {&c.wx, {"w.x", b.w->x}},     {&c.wy, {"w.y", b.w->y}},
        {&c.wz, {"w.z", b.w->z}},
    };
    for (const auto& [claimed, simulated] : doubles) {
      if (*claimed && doubleDiff(i, simulated.first, **claimed, simulated.second)) return out;
    }
    if (c.rotation) {
      const Billiards::Matrix3D& r = *b.rotation;
      // Row by row, matching the order of the claimed list: index 5 is row 2, column 3, so r.n23.
      const double cells[9] = {r.n11, r.n12, r.n13, r.n21, r.n22, r.n23, r.n31, r.n32, r.n33};
      for (int k = 0; k < 9; ++k) {
        if (doubleDiff(i, "rotation[" + std::to_string(k) + "]", (*c.rotation)[k], cells[k])) return out;
      }
    }
  }
  if (claim.firstCollistionBall &&
      intDiff(std::nullopt, "firstCollistionBall", *claim.firstCollistionBall, shot.firstCollistionBall()))
    return out;
  if (claim.pocketed) {
    // Sorted copies make the order of capture irrelevant: a claim of [5,2] matches a simulated
    // [2,5].
    std::vector<int> claimed = *claim.pocketed;
    std::vector<int> simulated = shot.pocketed();
    std::sort(claimed.begin(), claimed.end());
    std::sort(simulated.begin(), simulated.end());
    if (claimed != simulated) {
      auto list = [](const std::vector<int>& v) {
        std::string text = "[";
        for (std::size_t k = 0; k < v.size(); ++k) text += (k ? "," : "") + std::to_string(v[k]);
        return text + "]";
      };
      out = "{\"quantity\":\"pocketed\",\"claimed\":" + list(claimed) + ",\"simulated\":" + list(simulated) + "}";
      return out;
    }
  }
  return out;
}

// The reason goes both into the JSON and into the error field, which the verify command prints by
// itself.
Answer Refused(const std::string& id, const BadInput& e) {
  Answer a;
  a.status = Answer::Status::Refused;
  a.kind = e.kind();
  a.error = e.what();
  AppendError(a.json, id, KindName(e.kind()), a.error);
  return a;
}

// Leaves kind unset, since running out of time is not a fault of the input.
Answer OverBudgetAnswer(const std::string& id, const std::string& what) {
  Answer a;
  a.status = Answer::Status::OverBudget;
  a.error = what;
  AppendError(a.json, id, "over-budget", what);
  return a;
}

// Starts with a comma and adds no closing brace, so it must be called inside an open object that
// already has a member. Without warnings the member is left out altogether.
void AppendWarnings(std::string& out, const std::vector<std::string>& warnings) {
  if (warnings.empty()) return;
  out += ",\"warnings\":[";
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    if (i) out += ',';
    AppendJsonString(out, warnings[i]);
  }
  out += ']';
}

// Parses, checks, plays; answer() writes the JSON of a played shot.
Answer PlayDocument(const Json& doc, const ServiceOptions& options, std::optional<Shot::Clock::time_point> deadline,
                    bool verify) {
  // Taken before anything can be refused, so that the error answers below can carry it.
  const std::string id = IdOf(doc);
  try {
    std::vector<std::string> warnings;
    const ShotInput input =
        verify ? ReadShot(doc, warnings, options.limits, {"claim"}) : ReadShot(doc, warnings, options.limits);
    Claim claim;
    // Needs the shot read first, because the claim's list is checked against the number of its
    // balls.
    if (verify) claim = ReadClaim(doc, input.balls.size(), warnings);
    Shot shot(input);
    // Runs on the starting position, before Play moves the balls. The claim is checked here too,
    // so an implausible one costs no simulation.
    if (options.checks) {
      CheckPlausible(shot.balls(), input.firstCollistionBall, options.plausibility);
      if (verify) CheckClaimPlausible(claim, input.balls.size());
    }
    // Caught apart from BadInput so that a passed deadline gets its own status instead of a
    // refusal.
    try {
      shot.Play({}, deadline);
    } catch (const OverBudget& e) {
      return OverBudgetAnswer(id, e.what());
    }
    Answer a;
    if (!verify) {
      // The object is left open here, so that the warnings can still be added before the brace.
      AppendShotResult(a.json, shot, true);
      AppendWarnings(a.json, warnings);
      a.json += '}';
      return a;
    }
    const std::string difference = FirstDifference(claim, shot);
    a.status = difference.empty() ? Answer::Status::Done : Answer::Status::Differs;
    a.json = "{\"format\":" + std::to_string(kFormat);
    // The id is inserted without quoting or escaping, so it must already be JSON text.
    if (!id.empty()) a.json += ",\"id\":" + id;
    a.json += std::string(",\"identical\":") + (difference.empty() ? "true" : "false");
    if (!difference.empty()) a.json += ",\"difference\":" + difference;
    a.json += ",\"calls\":" + std::to_string(shot.calls()) + ",\"finished\":" + (shot.finished() ? "true" : "false");
    AppendWarnings(a.json, warnings);
    a.json += '}';
    return a;
  } catch (const BadInput& e) {
    return Refused(id, e);
  }
}

Answer Play(std::string_view text, const ServiceOptions& options, std::optional<Shot::Clock::time_point> deadline,
            bool verify) {
  rapidjson::Document doc;
  try {
    ParseShotJson(text, doc, options.limits.maxBytes);
  } catch (const BadInput& e) {
    // Without a parsed document there is no id to report, hence the empty one.
    return Refused({}, e);
  }
  return PlayDocument(doc, options, deadline, verify);
}

}  // namespace

// The document is already parsed, so the maxBytes limit that Play hands to the parser is not
// applied here.
Answer AnswerShotDocument(const Json& doc, const ServiceOptions& options,
                          std::optional<Shot::Clock::time_point> deadline) {
  return PlayDocument(doc, options, deadline, false);
}

Answer AnswerShot(std::string_view text, const ServiceOptions& options,
                  std::optional<Shot::Clock::time_point> deadline) {
  return Play(text, options, deadline, false);
}

// A text without a "claim" member is refused rather than played as a plain shot.
Answer AnswerVerify(std::string_view text, const ServiceOptions& options,
                    std::optional<Shot::Clock::time_point> deadline) {
  return Play(text, options, deadline, true);
}

}  // namespace orvsim
