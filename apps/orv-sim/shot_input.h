#pragma once
// The shot orv-sim plays, as read from its JSON input. Omitted ball fields keep
// the values TableData::InitBalls gives.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvsim {

// A bad input, its message naming the field ("balls[2].vx: expected a number").
class BadInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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
};

constexpr std::size_t kMaxBalls = 1000;
constexpr std::int64_t kDefaultMaxCalls = 100000;

// Throws BadInput. Fields it does not know are reported to warn, not rejected.
ShotInput ParseShotInput(std::string_view text, std::vector<std::string>& warnings);

}  // namespace orvsim
