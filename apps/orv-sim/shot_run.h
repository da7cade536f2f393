#pragma once
// One shot played headless: the table built from a ShotInput, RunBallCollision
// called until it returns false or the call limit, and the result written in
// orv-sim's output form. Every Shot has its own table and engine, so shots
// may be played on several threads at once.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "billiards/BallLists.h"
#include "billiards/CollisionEngine.h"
#include "billiards/TableData.h"
#include "shot_input.h"

namespace orvsim {

// Thrown by Play when the shot runs past its deadline.
class OverBudget : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Shot {
 public:
  using Clock = std::chrono::steady_clock;

  // withViews gives every ball its view (for drawing frames); the view
  // settings of TableData must be set first.
  explicit Shot(const ShotInput& input, bool withViews = false);
  Shot(const Shot&) = delete;
  Shot& operator=(const Shot&) = delete;

  const Billiards::LogicalBallList& balls() const { return *table_.AllBallArr(); }

  // Calls RunBallCollision until it returns false or maxCalls calls were made;
  // afterCall(calls) runs after each call. Past the deadline (checked between
  // calls and inside long calls) throws OverBudget.
  void Play(const std::function<void(std::int64_t)>& afterCall = {}, std::optional<Clock::time_point> deadline = {});

  std::int64_t calls() const { return calls_; }
  const std::string& returns() const { return returns_; }
  // The last call returned false: nothing moves any more.
  bool finished() const { return finished_; }
  int firstCollistionBall() const { return engine_.firstCollistionBall; }
  // Balls captured during the shot (state 1 to 2), in the order of capture.
  const std::vector<int>& pocketed() const { return pocketed_; }
  const std::string& id() const { return id_; }

 private:
  Billiards::TableData table_;
  Billiards::CollisionEngine engine_;
  double step_;
  std::int64_t maxCalls_;
  std::string id_;
  std::int64_t calls_ = 0;
  std::string returns_;
  bool finished_ = false;
  std::vector<int> pocketed_;
};

// The answer for a played shot: {"format":1,"id"?,"calls","finished",
// "returns","firstCollistionBall","pocketed","balls"}, without a closing brace
// when `open` (so a caller may add fields), else closed.
void AppendShotResult(std::string& out, const Shot& shot, bool open = false);
// {"format":1,"id"?,"error": message, "kind": "malformed" | "over-limit" | "implausible" | ...}.
void AppendError(std::string& out, const std::string& id, const std::string& kind, const std::string& message);
const char* KindName(BadInput::Kind kind);

// The plausibility checks for set-ups from untrusted clients. Throws
// BadInput (Kind::Implausible) with the reason.
struct PlausibilityLimits {
  std::size_t maxBalls = 22;  // a snooker table's 22; pool has 16
  int maxType = 15;           // the ball patterns 0 (cue ball) to 15
  double maxSpeed = 10000.0;  // table units per second; a hard break is about 5,000
  double maxSpin = 3000.0;    // radians per second, |w|
  double minRadius = 5.0;     // every ball the game makes has radius 11
  double maxRadius = 20.0;
  double overlapTolerance = 1e-6;  // table units: frozen racks touch within rounding
};
void CheckPlausible(const Billiards::LogicalBallList& balls, int firstCollistionBall,
                    const PlausibilityLimits& limits = {});
// True when (x, y) lies inside the cushion outline (pocket mouths included).
bool InsideTable(double x, double y);

}  // namespace orvsim
