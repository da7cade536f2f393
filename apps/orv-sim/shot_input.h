#pragma once
// The shot orv-sim plays, as read from its JSON input (format 1). Omitted ball
// fields keep the values TableData::InitBalls gives.

#include <rapidjson/document.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvsim {

// The one format version orv-sim reads and writes.
constexpr int kFormat = 1;

// A bad input, its message naming the field ("balls[2].vx: expected a number").
class BadInput : public std::runtime_error {
 public:
  enum class Kind {
    Malformed,    // not JSON, or a field of the wrong form
    OverLimit,    // more work than the stated limits allow
    Implausible,  // a set-up or claim no honest client makes
  };
  BadInput(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  explicit BadInput(const std::string& message) : BadInput(Kind::Malformed, message) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// The bounds on the work one shot may ask for; every mode enforces them.
struct ShotLimits {
  std::size_t maxBytes = 1 << 20;  // of one shot's JSON text
  std::size_t maxBalls = 64;       // the engine's fast search covers 64
  double maxStep = 0.1;            // seconds per call ("time"); the game steps 0.015
  std::int64_t maxCalls = 100000;  // RunBallCollision calls ("maxCalls"); 25 minutes at 0.015
};

struct BallInput {
  std::optional<double> x, y, vx, vy, wx, wy, wz, radius;
  std::optional<std::array<double, 9>> rotation;  // row by row
  std::optional<std::int32_t> state, pocketNum, type;
};

struct ShotInput {
  double time = 0.0;
  std::int64_t maxCalls = 0;
  std::int32_t firstCollistionBall = 0;
  std::vector<BallInput> balls;
  // The caller's "id", as its JSON text (a string or an integer), echoed in
  // the answer; empty when there is none.
  std::string id;
};

constexpr std::int64_t kDefaultMaxCalls = 100000;

// Parses one shot from its bytes. Throws BadInput. Fields it does not know
// are reported to warn, not rejected.
ShotInput ParseShotInput(std::string_view text, std::vector<std::string>& warnings, const ShotLimits& limits = {});

// Parses text as JSON into doc; throws BadInput for malformed text or text
// over the byte limit.
void ParseShotJson(std::string_view text, rapidjson::Document& doc, std::size_t maxBytes);
// Reads a shot from a parsed document whose top level may also hold the
// fields `extraFields` (verify's "claim"). Throws BadInput.
ShotInput ReadShot(const rapidjson::Value& doc, std::vector<std::string>& warnings, const ShotLimits& limits,
                   std::initializer_list<std::string_view> extraFields = {});
// The "id" of a document that may not be a valid shot, for the error answer; empty when none.
std::string IdOf(const rapidjson::Value& doc);

// Field readers shared by the shot and the claim; each throws BadInput naming field.
double JsonNumber(const rapidjson::Value& value, const std::string& field);
std::int64_t JsonInteger(const rapidjson::Value& value, const std::string& field, std::int64_t low, std::int64_t high);
void WarnUnknown(const rapidjson::Value& object, const std::string& prefix,
                 std::initializer_list<std::string_view> known, std::vector<std::string>& warnings);

}  // namespace orvsim
