// orv-sim's core in process: the bounded JSON reader, the doubles it writes,
// the limits, the plausibility checks and the comparison of a claim.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "exact_json.h"
#include "shot_service.h"
#include "sim_test_support.h"

namespace {

using namespace orvsim;

// The depth limit is tested from both sides: far beyond it the reader must throw BadInput, and at
// exactly 32 levels the JSON must pass so that the shot reader is the one to complain.
TEST(ExactJsonTest, NestingDeeperThanTheLimitIsAnOrdinaryParseError) {
  // Arrays and objects are tried separately, since each kind of nesting has to count towards the
  // limit.
  for (const std::string open : {"[", "{\"a\":"}) {
    std::string text;
    // At 200000 levels a parser that recursed without a bound could run out of stack and end the
    // whole test program instead of throwing.
    for (int i = 0; i < 200000; ++i) text += open;
    std::vector<std::string> warnings;
    try {
      ParseShotInput(text, warnings);
      FAIL() << "parsed";
    } catch (const BadInput& e) {
      EXPECT_EQ(e.kind(), BadInput::Kind::Malformed);
      EXPECT_NE(std::string(e.what()).find("nested deeper than 32 levels"), std::string::npos) << e.what();
    }
  }
  // 32 levels are fine, as JSON; the shot reader then names what is wrong.
  std::string deep = "{\"balls\":[{\"w\":{\"x\":";
  // The text so far opens four levels: the shot, the list of balls, the ball and w. With these 28
  // brackets the depth is exactly 32.
  for (int i = 0; i < 28; ++i) deep += "[";
  deep += "1";
  for (int i = 0; i < 28; ++i) deep += "]";
  deep += "}}]}";
  std::vector<std::string> warnings;
  EXPECT_THROW(
      {
        try {
          ParseShotInput(deep, warnings);
        } catch (const BadInput& e) {
          EXPECT_NE(std::string(e.what()).find("balls[0].w.x: expected a number"), std::string::npos) << e.what();
          // The message is checked in here and the exception is then passed on, so that
          // EXPECT_THROW can still check its type.
          throw;
        }
      },
      BadInput);
}

TEST(ExactJsonTest, DoublesAreWrittenSoEveryReaderGetsTheSameDoubleBack) {
  struct Case {
    double value;
    const char* text;
  };
  // Whole numbers get ".0" so that a reader does not take them for integers; 1e+22 is already
  // marked as a double by its exponent. The list includes the smallest subnormal and the largest
  // finite double. The last literal, 2^53 + 1, has no double of its own and becomes
  // 9007199254740992 before AppendDouble sees it.
  const Case cases[] = {
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {1.0, "1.0"},
      {-123456.0, "-123456.0"},
      {1e22, "1e+22"},
      {0.1, "0.1"},
      {5e-324, "5e-324"},
      {-4.756486123967589e-05, "-4.756486123967589e-05"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {9007199254740993.0, "9007199254740992.0"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendDouble(out, c.value);
    EXPECT_EQ(out, c.text);
    const double back = std::strtod(out.c_str(), nullptr);
    // The comparison of values below holds for -0.0 against 0.0, so the sign needs a check of its
    // own.
    EXPECT_EQ(std::signbit(back), std::signbit(c.value)) << out;
    EXPECT_EQ(back, c.value) << out;
  }
  std::string special;
  // JSON has no number for these values, so they are written as quoted strings. AppendDouble adds
  // to what is there without a separator, which is why the two stand side by side in the expected
  // text.
  AppendDouble(special, std::numeric_limits<double>::quiet_NaN());
  AppendDouble(special, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(special, "\"nan\"\"-inf\"");
}

// One row of the two refusal tests below. The kind must match exactly, while says is only a
// fragment that the error has to contain.
struct Refusal {
  const char* name;
  std::string shot;
  BadInput::Kind kind;
  const char* says;
};

// Lays n balls in rows of 33, 23 apart in x and 30 apart in y. Two balls overlap below a distance
// of about 22, so these do not, and a test that asks for too many balls is refused for their
// number alone. Ball 0 is at (-380, -150), ball 32 at (356, -150), and ball 33 starts the next row
// at (-380, -120).
std::string Balls(int n) {
  std::string text = "[";
  for (int i = 0; i < n; ++i)
    text += std::string(i ? "," : "") + "{\"x\":" + std::to_string(-380 + 23 * (i % 33)) +
            ",\"y\":" + std::to_string(-150 + 30 * (i / 33)) + "}";
  return text + "]";
}

TEST(ShotLimitsTest, WorkOverAStatedLimitIsRefusedWithTheLimitNamed) {
  // Each shot breaks one rule. Those that ask for too much are OverLimit; a wrong format number or
  // an id of the wrong type is Malformed. The value for maxCalls is 2^62, so reading it into 32
  // bits would lose it before the limit could be applied.
  const Refusal cases[] = {
      {"balls", "{\"balls\":" + Balls(65) + "}", BadInput::Kind::OverLimit, "balls: at most 64 balls"},
      {"step", "{\"time\":1e10,\"balls\":[{}]}", BadInput::Kind::OverLimit, "time: a step of at most 0.1 s"},
      {"calls", "{\"time\":1e-9,\"maxCalls\":4611686018427387904,\"balls\":[{}]}", BadInput::Kind::OverLimit,
       "maxCalls: at most 100000 calls"},
      {"bytes", "{\"balls\":[{}]," + std::string(1 << 20, ' ') + "}", BadInput::Kind::OverLimit,
       "the limit is 1048576 bytes"},
      {"format", "{\"format\":2,\"balls\":[{}]}", BadInput::Kind::Malformed, "format: 2 is not a format"},
      {"id", "{\"id\":{\"a\":1},\"balls\":[{}]}", BadInput::Kind::Malformed, "id: expected a string"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    // The checks are off here to show that these limits do not depend on them.
    const Answer a = AnswerShot(c.shot, ServiceOptions{.checks = false});
    EXPECT_EQ(a.status, Answer::Status::Refused);
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_NE(a.error.find(c.says), std::string::npos) << a.error;
    EXPECT_TRUE(sim_test::MatchesSchema(a.json, "error"));
  }
  // 64 balls are within the limit.
  const Answer a = AnswerShot("{\"maxCalls\":2,\"balls\":" + Balls(64) + "}", ServiceOptions{.checks = false});
  // With 65 refused above, this pins the limit to exactly 64. The two calls keep the work small.
  EXPECT_EQ(a.status, Answer::Status::Done) << a.error;
}

TEST(PlausibilityTest, SetUpsNoHonestClientMakesAreRefusedWithTheReason) {
  // Most values sit just past a rule: 21.5 is less than the 22 at which balls touch, 23 balls are
  // one more than a table holds, and index 2 is the first that two balls do not have. In the speed
  // case each component is under the cap, but together they make about 12728, so the cap applies
  // to the length of the vector.
  const Refusal cases[] = {
      {"outside", "{\"balls\":[{\"x\":500}]}", BadInput::Kind::Implausible,
       "balls[0]: (500.0, 0.0) is outside the table"},
      {"overlap", "{\"balls\":[{},{\"x\":21.5}]}", BadInput::Kind::Implausible, "balls[0] and balls[1] overlap"},
      {"count", "{\"balls\":" + Balls(23) + "}", BadInput::Kind::Implausible, "23 balls; a table holds at most 22"},
      {"type", "{\"balls\":[{\"type\":16}]}", BadInput::Kind::Implausible, "balls[0].type: 16 is no ball"},
      {"first", "{\"firstCollistionBall\":2,\"balls\":[{},{\"x\":50}]}", BadInput::Kind::Implausible,
       "firstCollistionBall: 2 names no ball"},
      {"speed", "{\"balls\":[{\"vx\":9000,\"vy\":9000}]}", BadInput::Kind::Implausible, "beyond the cap of 10000.0"},
      {"spin", "{\"balls\":[{\"w\":{\"z\":3001}}]}", BadInput::Kind::Implausible, "beyond the cap of 3000.0"},
      {"radius", "{\"balls\":[{\"radius\":40}]}", BadInput::Kind::Implausible, "balls[0].radius: 40.0 is outside"},
      {"pocket", "{\"balls\":[{\"state\":2,\"pocketNum\":6}]}", BadInput::Kind::Implausible, "names no pocket"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    // Default options have the checks on.
    const Answer checked = AnswerShot(c.shot, ServiceOptions{});
    EXPECT_EQ(checked.status, Answer::Status::Refused);
    EXPECT_EQ(checked.kind, c.kind);
    EXPECT_NE(checked.error.find(c.says), std::string::npos) << checked.error;
    // Without the checks the same set-up is played.
    const Answer played = AnswerShot(c.shot, ServiceOptions{.checks = false});
    // Being played here proves that only the plausibility checks refused the set-up, not the
    // reader or a limit.
    EXPECT_EQ(played.status, Answer::Status::Done) << played.error;
  }
  // Balls of a frozen rack touch within rounding: that is no overlap.
  const Answer touching = AnswerShot("{\"balls\":[{},{\"x\":21.999999999999996}]}", ServiceOptions{});
  // The distance falls short of 22 by about 4e-15, so the overlap check needs a tolerance; an
  // exact comparison would refuse a tightly set rack.
  EXPECT_EQ(touching.status, Answer::Status::Done) << touching.error;
}

// A claim made from the simulation's own answer, then changed one quantity at a time.
TEST(VerifyTest, TheFirstDifferingQuantityIsNamedWithBothValues) {
  const std::string shot = sim_test::OneLine(sim_test::DataPath("sim/random_seed_3.input.json"));
  const Answer played = AnswerShot(shot, ServiceOptions{});
  ASSERT_EQ(played.status, Answer::Status::Done) << played.error;
  rapidjson::Document result;
  result.Parse(played.json.c_str());
  // The result's balls, pocketed and firstCollistionBall are a claim as they stand.
  const std::string balls = played.json.substr(played.json.find("\"balls\":") + 8);
  // Drops the brace that closes the answer, leaving just the list. This holds while balls is the
  // last field.
  const std::string claimedBalls = balls.substr(0, balls.size() - 1);
  // The value begins after the 11 characters of "pocketed": and ends at the comma before "balls",
  // so the two fields must stay neighbours in this order.
  const std::string pocketed = played.json.substr(
      played.json.find("\"pocketed\":") + 11, played.json.find(",\"balls\"") - played.json.find("\"pocketed\":") - 11);
  // Puts the claim in front of the shot's last brace. The extra text must be empty or start with a
  // comma, since it follows the list of balls directly.
  auto request = [&](const std::string& ballsText, const std::string& extra) {
    return shot.substr(0, shot.rfind('}')) + ",\"claim\":{\"balls\":" + ballsText + extra + "}}";
  };
  const std::string first = std::to_string(result["firstCollistionBall"].GetInt());
  // The full claim must pass first; otherwise a difference found below could come from the way the
  // claim is built and not from the change.
  const Answer same = AnswerVerify(
      request(claimedBalls, ",\"firstCollistionBall\":" + first + ",\"pocketed\":" + pocketed), ServiceOptions{});
  EXPECT_EQ(same.status, Answer::Status::Done) << same.json;
  EXPECT_NE(same.json.find("\"identical\":true"), std::string::npos);
  EXPECT_TRUE(sim_test::MatchesSchema(same.json, "verifyAnswer"));

  // If the text is not found the claim stays unchanged. It would then be identical, and the check
  // for Differs below would fail, so outdated search text cannot go unnoticed.
  auto replaceFirst = [](std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  struct Change {
    std::string balls;
    std::string extra;
    const char* difference;
  };
  // Holds the opening bracket and the whole of ball 0, up to its closing brace. Its length is used
  // below to put a ball with only an x in its place and keep the others.
  const std::string ball0 = claimedBalls.substr(0, claimedBalls.find("},{\"number\":1") + 1);
  // Differences inside a ball are reported with the ball's number; those of the whole shot have
  // none. Where the simulated value is not written out, the expected text stops before it.
  const Change changes[] = {
      {replaceFirst(claimedBalls, "\"number\":3,\"state\":1", "\"number\":3,\"state\":2"), "",
       "{\"ball\":3,\"quantity\":\"state\",\"claimed\":2,\"simulated\":1}"},
      {"[{\"x\":1.5}" + claimedBalls.substr(ball0.size()), "", "{\"ball\":0,\"quantity\":\"x\",\"claimed\":1.5,"},
      {claimedBalls, ",\"firstCollistionBall\":7",
       "{\"quantity\":\"firstCollistionBall\",\"claimed\":7,\"simulated\":"},
      {claimedBalls, ",\"pocketed\":[1,2]", "{\"quantity\":\"pocketed\",\"claimed\":[1,2],\"simulated\":"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.difference);
    const Answer a = AnswerVerify(request(c.balls, c.extra), ServiceOptions{});
    EXPECT_EQ(a.status, Answer::Status::Differs) << a.json << a.error;
    EXPECT_NE(a.json.find(std::string("\"difference\":") + c.difference), std::string::npos) << a.json;
    EXPECT_TRUE(sim_test::MatchesSchema(a.json, "verifyAnswer"));
  }
  // Claims that cannot be compared, or that no honest client makes.
  const Answer count = AnswerVerify(request("[{}]", ""), ServiceOptions{});
  EXPECT_EQ(count.kind, BadInput::Kind::Malformed);
  EXPECT_NE(count.error.find("claim.balls: expected a list of 15 balls"), std::string::npos) << count.error;
  // The fifteen balls have the indices 0 to 14, so 15 is the first that names none.
  const Answer nobody = AnswerVerify(request(claimedBalls, ",\"firstCollistionBall\":15"), ServiceOptions{});
  EXPECT_EQ(nobody.kind, BadInput::Kind::Implausible);
  EXPECT_NE(nobody.error.find("claim.firstCollistionBall: 15 names no ball"), std::string::npos) << nobody.error;
  const Answer missing = AnswerVerify(shot, ServiceOptions{});
  EXPECT_NE(missing.error.find("claim: missing"), std::string::npos) << missing.error;
}

}  // namespace
