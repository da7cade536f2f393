/*
 * Turns the JSON reference files into engine values and compares engine values with them bit for
 * bit. LoadJson yields a document, the small readers build numbers, vectors, matrices and balls
 * from its nodes through Hex, and the comparison functions report the first difference as a gtest
 * result that names the field. Malformed files and malformed numbers throw, while differing values
 * only produce a failed assertion. HashBall stands apart from the JSON and folds a ball's state
 * into a running hash.
 */
#include "reference_cases.h"

#include <rapidjson/error/en.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "test_support.h"

namespace billiards_test {

using Billiards::LogicalBall;
using Billiards::Matrix3D;
using Billiards::Number2D;
using Billiards::Number3D;

// Pass a relative path: operator/ drops its left side when the right side is absolute.
std::filesystem::path DataPath(std::string_view rel) { return orv::test::SourcePath("tests/data/billiards") / rel; }

// The returned document owns all nodes, so a Json reference taken from it is valid only while the
// document lives.
rapidjson::Document LoadJson(const std::filesystem::path& path) {
  const std::string text = orv::test::ReadFile(path);
  rapidjson::Document doc;
  doc.Parse(text.c_str(), text.size());
  // A failed parse leaves no usable root, so it is turned into an exception carrying the path
  // before a caller can index into it.
  if (doc.HasParseError()) {
    throw std::runtime_error(path.string() + ": " + rapidjson::GetParseError_En(doc.GetParseError()));
  }
  return doc;
}

// Reads a whole string as one double, for example "0x1.8p+3" as 1.5 * 8 = 12. Hex floats state the
// binary value exactly, so no decimal rounding enters the comparison.
double Hex(const Json& value) {
  if (!value.IsString()) throw std::runtime_error("hex double expected");
  const char* text = value.GetString();
  char* end = nullptr;
  const double d = std::strtod(text, &end);
  // The first test rejects text with no number at all, the second a number followed by leftover
  // characters.
  if (end == text || *end != '\0') throw std::runtime_error(std::string("bad hex double ") + text);
  return d;
}

std::string HexOf(double value) {
  char buf[64];
  // %a prints the value exactly. The longest finite double takes about 24 characters, so the
  // buffer is ample.
  std::snprintf(buf, sizeof buf, "%a", value);
  return buf;
}

bool SameBits(double a, double b) {
  // NaNs can carry different payload bits, so they are matched before the bit comparison. A plain
  // == would not do for the rest, as it treats 0.0 and -0.0 as equal.
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

Number2D Vec2(const Json& value) { return Number2D(Hex(value[0]), Hex(value[1])); }

Number3D Vec3(const Json& value) { return Number3D(Hex(value[0]), Hex(value[1]), Hex(value[2])); }

Matrix3D Mat(const Json& value) {
  Matrix3D m;
  // Maps list position to matrix field row by row, so position 5 is n23. MatEqual lists the fields
  // in the same order, and the two must stay in step.
  double* rows[9] = {&m.n11, &m.n12, &m.n13, &m.n21, &m.n22, &m.n23, &m.n31, &m.n32, &m.n33};
  for (rapidjson::SizeType i = 0; i < 9; ++i) *rows[i] = Hex(value[i]);
  return m;
}

// Builds a ball from its JSON form. The optional pocketNum and rotation keep the values the
// constructor gave them when absent, and number is not read, so callers that need it set it
// themselves.
std::shared_ptr<LogicalBall> Ball(const Json& value) {
  auto ball = std::make_shared<LogicalBall>(Hex(value["radius"]));
  ball->state = value["state"].GetInt();
  if (value.HasMember("pocketNum")) ball->pocketNum = value["pocketNum"].GetInt();
  *ball->position = Vec2(value["position"]);
  *ball->velocity = Vec2(value["velocity"]);
  *ball->w = Vec3(value["w"]);
  // The member may be present without being an array; the ball then keeps its constructed
  // rotation.
  if (value.HasMember("rotation") && value["rotation"].IsArray()) *ball->rotation = Mat(value["rotation"]);
  return ball;
}

::testing::AssertionResult BitsEqual(const char* actualExpr, const char* expectedExpr, double actual, double expected) {
  if (SameBits(actual, expected)) return ::testing::AssertionSuccess();
  // Both values are printed in hex form because two doubles that differ in the last bit can look
  // the same in decimal.
  return ::testing::AssertionFailure() << actualExpr << " is " << HexOf(actual) << ", " << expectedExpr << " is "
                                       << HexOf(expected);
}

namespace {

::testing::AssertionResult CompareList(const char* what, const double* actual, const Json& expected,
                                       rapidjson::SizeType count) {
  // The length is checked before any element is read, so a list of the wrong shape becomes a test
  // failure and not an out-of-range access.
  if (!expected.IsArray() || expected.Size() != count) {
    return ::testing::AssertionFailure() << what << ": expected a list of " << count;
  }
  for (rapidjson::SizeType i = 0; i < count; ++i) {
    const double e = Hex(expected[i]);
    if (!SameBits(actual[i], e)) {
      return ::testing::AssertionFailure()
             << what << "[" << i << "] is " << HexOf(actual[i]) << ", expected " << HexOf(e);
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult Vec2Equal(const char* actualExpr, const char*, const Number2D& actual,
                                     const Json& expected) {
  const double values[2] = {actual.x, actual.y};
  return CompareList(actualExpr, values, expected, 2);
}

::testing::AssertionResult Vec3Equal(const char* actualExpr, const char*, const Number3D& actual,
                                     const Json& expected) {
  const double values[3] = {actual.x, actual.y, actual.z};
  return CompareList(actualExpr, values, expected, 3);
}

::testing::AssertionResult MatEqual(const char* actualExpr, const char*, const Matrix3D& m, const Json& expected) {
  const double values[9] = {m.n11, m.n12, m.n13, m.n21, m.n22, m.n23, m.n31, m.n32, m.n33};
  return CompareList(actualExpr, values, expected, 9);
}

::testing::AssertionResult BallEqual(const char* actualExpr, const char* expectedExpr, const LogicalBall& actual,
                                     const Json& expected) {
  // Checks field by field and returns at the first difference. A field missing from the expected
  // object is skipped, so a sparse record checks only what it names.
  const std::string name = actualExpr;
  if (expected.HasMember("state") && actual.state != expected["state"].GetInt()) {
    return ::testing::AssertionFailure() << name << ".state is " << actual.state << ", expected "
                                         << expected["state"].GetInt();
  }
  if (expected.HasMember("pocketNum") && actual.pocketNum != expected["pocketNum"].GetInt()) {
    return ::testing::AssertionFailure() << name << ".pocketNum is " << actual.pocketNum << ", expected "
                                         << expected["pocketNum"].GetInt();
  }
  if (expected.HasMember("number") && actual.number != expected["number"].GetUint()) {
    return ::testing::AssertionFailure() << name << ".number is " << actual.number;
  }
  if (expected.HasMember("radius")) {
    // The field name is appended to the expression text, so a failure on a vector reads like
    // "*ball.position[1] is ...".
    if (auto r = BitsEqual((name + ".radius").c_str(), expectedExpr, actual.radius, Hex(expected["radius"])); !r)
      return r;
  }
  if (expected.HasMember("position")) {
    if (auto r = Vec2Equal((name + ".position").c_str(), expectedExpr, *actual.position, expected["position"]); !r)
      return r;
  }
  if (expected.HasMember("velocity")) {
    if (auto r = Vec2Equal((name + ".velocity").c_str(), expectedExpr, *actual.velocity, expected["velocity"]); !r)
      return r;
  }
  if (expected.HasMember("w")) {
    if (auto r = Vec3Equal((name + ".w").c_str(), expectedExpr, *actual.w, expected["w"]); !r) return r;
  }
  // Mirrors Ball: a rotation that is not an array is not compared.
  if (expected.HasMember("rotation") && expected["rotation"].IsArray()) {
    if (auto r = MatEqual((name + ".rotation").c_str(), expectedExpr, *actual.rotation, expected["rotation"]); !r)
      return r;
  }
  return ::testing::AssertionSuccess();
}

namespace {
std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  // FNV-1a over the eight bytes of v.
  for (int i = 0; i < 8; ++i) {
    // Takes the bytes lowest first by shifting, so the hash does not depend on the host's byte
    // order: 0x0102 feeds 0x02, then 0x01, then six zeros.
    h ^= (v >> (8 * i)) & 0xFF;
    // The product wraps modulo 2^64, which is well defined for unsigned types and part of the
    // hash.
    h *= 0x100000001b3ULL;
  }
  return h;
}
// Unlike SameBits, this keeps NaN payloads apart, so two NaNs with different bits hash
// differently.
std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }
}  // namespace

// Passing the result back in as h chains several balls into one hash. The order of balls and of
// fields matters, so any reordering changes the result; number, type and radius are not included.
std::uint64_t HashBall(std::uint64_t h, const LogicalBall& b) {
  h = Mix(h, static_cast<std::uint64_t>(b.state));
  h = Mix(h, static_cast<std::uint64_t>(b.pocketNum));
  for (double d : {b.position->x, b.position->y, b.velocity->x, b.velocity->y, b.w->x, b.w->y, b.w->z, b.rotation->n11,
                   b.rotation->n12, b.rotation->n13, b.rotation->n21, b.rotation->n22, b.rotation->n23, b.rotation->n31,
                   b.rotation->n32, b.rotation->n33})
    h = Mix(h, Bits(d));
  return h;
}

}  // namespace billiards_test
