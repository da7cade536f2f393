#pragma once
// Advances a table of balls through time, one step per RunBallCollision: it
// finds the earliest contacts within the step, moves every moving ball to that
// moment, resolves them, and repeats until the step is used up; balls near a
// pocket point are pulled in and captured; at the end the balls turn by their
// spin and friction acts for the whole step. Deterministic to the last bit.
//
// The engine works on the lists given to Init, by reference, and keeps no
// state between calls beyond them and firstCollistionBall. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "billiards/BallLists.h"
#include "billiards/CollisionData.h"
#include "billiards/LogicalBall.h"
#include "billiards/Rectangle.h"

namespace Billiards {

struct SegmentFrame;

using CollisionDataList = std::vector<std::shared_ptr<CollisionData>>;

// Thrown by RunBallCollision when the host's abort check asks it to stop.
class StepAborted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CollisionEngine {
 public:
  // Passes of the search loop one RunBallCollision may make. Real shots need
  // at most a few dozen per step; rare breaks need tens of thousands in one
  // step (64,162 in the worst one known) and keep every bit up to this bound.
  // A step that reaches it is taken to make no progress: a slow ball held
  // against a jaw by a pocket's pull (every search finds the same contact at
  // time -0), two balls touching exactly whose contact time rounds up to MIN
  // on every pass (about 1e9 passes a step), or balls numbered unlike their
  // index. The balls of that repeating contact are then settled (see
  // SettleRepeatingContact) and the step ends, so the shot ends too. A pass
  // over a full table costs about a microsecond, so a call at the bound takes
  // about a second.
  static constexpr int MAX_PASSES_PER_CALL = 1000000;

  CollisionEngine();
  ~CollisionEngine();
  CollisionEngine(const CollisionEngine&) = delete;
  CollisionEngine& operator=(const CollisionEngine&) = delete;

  // Keeps the three lists themselves (no copy). Ball i must have number i.
  void Init(std::shared_ptr<LogicalBallList> allBalls, std::shared_ptr<Number2DList> pocketArr,
            std::shared_ptr<Number2DList> vertex);

  // One step of length time; true while a ball moved or spun during it.
  bool RunBallCollision(double time);
  // The contacts at the earliest time within time, one per ball at most, in
  // ball order. Always the same list object; its content lasts until the next search.
  std::shared_ptr<CollisionDataList> FindTableFistCollisionBall(double time);
  // The ball's earliest contact within time, or none. Also pulls the ball
  // towards a pocket point it is near, and captures it when very near.
  std::shared_ptr<CollisionData> FindFirstCollisionBall(LogicalBall& ball, double time);
  // Resolves one contact. Throws std::out_of_range for a ball index outside the list.
  void TurnCollision(const CollisionData& point);
  // Spin and friction over time for every ball in play; true if a ball was turned.
  bool UpdateAllVelocity(double time);

  // For a host that bounds the time of one call (the shot service): asked
  // every ABORT_CHECK_PASSES passes of a step; when it answers true the call
  // throws StepAborted and leaves the balls as that pass left them. Not
  // reachable from scripts; without one nothing is asked.
  static constexpr int ABORT_CHECK_PASSES = 65536;
  void SetAbortCheck(std::function<bool()> check) { _abortCheck = std::move(check); }

 private:
  // A cushion segment's frame, recomputed only when a script moved an outline point.
  struct CachedSegment;

  // The box a ball sweeps over a search, widened by its radius and half the
  // separation margin.
  struct SweepBox {
    double minX, maxX, minY, maxY;
    static SweepBox Of(const Number2D& p, const Number2D& v, double r, double time);
    bool Apart(double otherMinX, double otherMaxX, double otherMinY, double otherMaxY) const {
      return maxX < otherMinX || otherMaxX < minX || maxY < otherMinY || otherMaxY < minY;
    }
  };
  // Fills _balls, the boxes and the bit sets for a search of length time.
  void CacheBalls(double time);
  void ReserveForTable(std::size_t ballCount);
  bool FindFirstCollisionInto(LogicalBall& ball, double time, CollisionData& out);
  const SegmentFrame& FrameOf(std::size_t k, const Number2D& pStart, const Number2D& pEnd);
  CollisionData& NextPooledEvent(std::size_t index);
  // The rule for a step that reached MAX_PASSES_PER_CALL: each ball in play
  // named by the last pass's contacts is captured by the first pocket whose
  // pull zone holds its centre, or else brought to rest. Logs one error line.
  void SettleRepeatingContact(double time, double remaining);

  int _ballCount = 0;
  std::shared_ptr<Rectangle> _rect;

 public:
  // ballB of the first ball-ball contact resolved, 0 while there has been none.
  // Only the caller resets it.
  int firstCollistionBall = 0;

 private:
  std::shared_ptr<LogicalBallList> _allBalls;
  std::shared_ptr<Number2DList> _pocketArr;
  std::shared_ptr<Number2DList> _vertex;

 public:
  std::shared_ptr<CollisionDataList> allCollisionList;
  std::shared_ptr<CollisionDataList> curTimeCollisionList;

 private:
  // Event objects reused search after search; one still held elsewhere (a
  // script kept it) is replaced rather than overwritten.
  std::vector<std::shared_ptr<CollisionData>> _eventPool;
  std::vector<CachedSegment> _segments;
  // The ball list as raw pointers, and as it stands at the start of a search:
  // each ball's sweep box, one array per edge, and bit sets of the balls in
  // play and at rest (for lists of up to 64 balls). Scripts cannot run while
  // the engine does, and within a search a partner (always of a higher index)
  // is not touched before its own turn, so these stand for the live values
  // whenever no two balls share a velocity object.
  std::vector<LogicalBall*> _balls;
  std::vector<double> _boxMinX, _boxMaxX, _boxMinY, _boxMaxY;
  std::uint64_t _inPlayBits = 0;
  std::uint64_t _atRestBits = 0;
  // At most 64 balls, every box finite and within the bound the filter needs.
  bool _boxesBounded = false;
  // Velocity objects of the last search, and whether two balls share one.
  std::vector<const Number2D*> _lastVelocities;
  bool _velocitiesShared = false;
  // Passes made by the last RunBallCollision, for the tests' measurements.
  int _lastPassCount = 0;
  std::function<bool()> _abortCheck;

  friend class CollisionEngineTestAccess;
};

}  // namespace Billiards
