#include "billiards/CollisionEngine.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "base/OrvLogHelper.h"
#include "billiards/BallEngineConfig.h"
#include "billiards/Collision.h"
#include "billiards/CollisionKernels.h"
#include "billiards/SegmentFrame.h"
#include "engine/debug_check.h"

namespace Billiards {

namespace {

constexpr const char* TAG = "CollisionEngine";
// A ball whose centre comes this near a pocket point is pulled towards it ...
constexpr double kPocketPullDistance = 15.0;
// ... and this near, captured.
constexpr double kPocketCaptureDistance = 10.0;
constexpr double kPocketPull = 40.0;
// The edge filter keeps this margin beyond the radius.
constexpr double kEdgeMargin = 2.0;
// Two balls whose sweep boxes are this far apart cannot meet within the
// search, and the skipped test could only have refused them: they stay more
// than their radii plus this apart throughout, so the true contact time lies
// beyond the budget by a relative 8e-5 or more (margin / (|dp| + rr), both
// within 5e4), while the computed time is off by a relative 1e-7 at most
// (K >= margin^2, |dp|^2 <= 1e9). The coordinate bound keeps that reasoning
// true; balls beyond it get the plain loop.
constexpr double kSweepMargin = 4.0;
constexpr double kSweepBound = 1e4;

// The edge filter: the whole sweep lies within rect shrunk by r + 2.
inline bool SweepInsideTable(const Rectangle& rect, const Number2D& p, const Number2D& v, double r, double time) {
  const double m = r + kEdgeMargin;
  const double endX = p.x + v.x * time;
  const double endY = p.y + v.y * time;
  return std::min(p.x, endX) >= rect.left + m && std::max(p.x, endX) <= rect.right - m &&
         std::min(p.y, endY) >= rect.top + m && std::max(p.y, endY) <= rect.bottom - m;
}

}  // namespace

struct CollisionEngine::CachedSegment {
  std::uint64_t key[4] = {};
  bool valid = false;
  SegmentFrame frame;
};

CollisionEngine::CollisionEngine()
    : _rect(BallEngineConfig::TABLE_RECT),
      _allBalls(std::make_shared<LogicalBallList>()),
      _pocketArr(std::make_shared<Number2DList>()),
      _vertex(std::make_shared<Number2DList>()),
      allCollisionList(std::make_shared<CollisionDataList>()),
      curTimeCollisionList(std::make_shared<CollisionDataList>()) {}

CollisionEngine::~CollisionEngine() = default;

void CollisionEngine::Init(std::shared_ptr<LogicalBallList> allBalls, std::shared_ptr<Number2DList> pocketArr,
                           std::shared_ptr<Number2DList> vertex) {
  _allBalls = std::move(allBalls);
  _pocketArr = std::move(pocketArr);
  _vertex = std::move(vertex);
}

void CollisionEngine::ReserveForTable(std::size_t ballCount) {
  // Grown once for a table, so later steps allocate nothing.
  while (_eventPool.size() < ballCount) _eventPool.push_back(std::make_shared<CollisionData>());
  allCollisionList->reserve(ballCount);
  curTimeCollisionList->reserve(ballCount);
  _balls.reserve(ballCount);
  for (auto* edges : {&_boxMinX, &_boxMaxX, &_boxMinY, &_boxMaxY}) edges->reserve(ballCount);
  _lastVelocities.reserve(ballCount);
  if (_segments.size() < _vertex->size()) _segments.resize(_vertex->size());
}

CollisionEngine::SweepBox CollisionEngine::SweepBox::Of(const Number2D& p, const Number2D& v, double r, double time) {
  const double endX = p.x + v.x * time;
  const double endY = p.y + v.y * time;
  const double reach = r + kSweepMargin / 2;
  return {std::min(p.x, endX) - reach, std::max(p.x, endX) + reach, std::min(p.y, endY) - reach,
          std::max(p.y, endY) + reach};
}

void CollisionEngine::CacheBalls(double time) {
  const std::size_t count = _allBalls->size();
  _balls.resize(count);
  for (auto* edges : {&_boxMinX, &_boxMaxX, &_boxMinY, &_boxMaxY}) edges->resize(count);
  std::uint64_t inPlay = 0;
  std::uint64_t atRest = 0;
  bool bounded = count <= 64;
  bool sameObjects = _lastVelocities.size() == count;
  for (std::size_t i = 0; i < count; ++i) {
    LogicalBall* ball = (*_allBalls)[i].get();
    // The search pairs a ball with those after its number and resolves
    // contacts by number, so a ball numbered unlike its index is resolved
    // wrongly (release builds keep that documented behaviour).
    ORV_DEBUG_ASSERT(ball->number == i, "ball i has number i");
    const Number2D& velocity = *ball->velocity;
    _balls[i] = ball;
    const SweepBox box = SweepBox::Of(*ball->position, velocity, ball->radius, time);
    _boxMinX[i] = box.minX;
    _boxMaxX[i] = box.maxX;
    _boxMinY[i] = box.minY;
    _boxMaxY[i] = box.maxY;
    bounded = bounded && box.minX >= -kSweepBound && box.maxX <= kSweepBound && box.minY >= -kSweepBound &&
              box.maxY <= kSweepBound;
    if (i < 64) {
      inPlay |= std::uint64_t{ball->state == LogicalBall::nSTATE_IN_PLAY} << i;
      atRest |= std::uint64_t{velocity.x == 0.0 && velocity.y == 0.0} << i;
    }
    sameObjects = sameObjects && _lastVelocities[i] == &velocity;
  }
  _inPlayBits = inPlay;
  _atRestBits = atRest;
  _boxesBounded = bounded;
  if (!sameObjects) {
    _lastVelocities.clear();
    for (const LogicalBall* ball : _balls) _lastVelocities.push_back(ball->velocity.get());
    std::vector<const Number2D*> sorted = _lastVelocities;
    std::sort(sorted.begin(), sorted.end());
    _velocitiesShared = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
  }
}

bool CollisionEngine::RunBallCollision(double time) {
  _ballCount = static_cast<int>(_allBalls->size());
  ReserveForTable(_allBalls->size());
  double remaining = time;
  bool moved = false;
  int passes = 0;
  while (remaining > Collision::MIN) {
    if (passes == MAX_PASSES_PER_CALL) {
      SettleRepeatingContact(time, remaining);
      break;
    }
    ++passes;
    if (passes % ABORT_CHECK_PASSES == 0 && _abortCheck && _abortCheck()) {
      _lastPassCount = passes;
      throw StepAborted(fmt::format("RunBallCollision time[{}] passes[{}] error[aborted by the host]", time, passes));
    }
    const CollisionDataList& events = *FindTableFistCollisionBall(remaining);
    const double dt = events.empty() ? remaining : events.front()->time;
    // The search has checked the list against _ballCount and left its balls in _balls.
    for (int i = 0; i < _ballCount; ++i) {
      LogicalBall& ball = *_balls[static_cast<std::size_t>(i)];
      if (ball.state == LogicalBall::nSTATE_IN_PLAY && ball.IsMovingOrSpinning()) {
        ball.Move(dt);
        if (ball.IsMoving()) moved = true;
      }
    }
    for (const auto& event : events) TurnCollision(*event);
    remaining = remaining - dt;
  }
  _lastPassCount = passes;
  const bool turned = UpdateAllVelocity(time);
  return moved || turned;
}

void CollisionEngine::SettleRepeatingContact(double time, double remaining) {
  std::vector<std::size_t> balls;
  for (const auto& event : *curTimeCollisionList) {
    for (const int index : {event->ballA, event->ballB}) {
      if (index >= 0 && static_cast<std::size_t>(index) < _allBalls->size()) balls.push_back(index);
    }
  }
  std::sort(balls.begin(), balls.end());
  balls.erase(std::unique(balls.begin(), balls.end()), balls.end());
  std::string settled;
  for (const std::size_t index : balls) {
    LogicalBall& ball = *(*_allBalls)[index];
    if (ball.state != LogicalBall::nSTATE_IN_PLAY) continue;
    int pocket = -1;
    for (std::size_t k = 0; k < _pocketArr->size() && pocket < 0; ++k) {
      const Number2D& point = *(*_pocketArr)[k];
      const double dx = point.x - ball.position->x;
      const double dy = point.y - ball.position->y;
      if (std::sqrt(dx * dx + dy * dy) < kPocketPullDistance) pocket = static_cast<int>(k);
    }
    ball.StopMoving();
    if (pocket >= 0) {
      ball.pocketNum = pocket;
      ball.state = LogicalBall::nSTATE_IN_POCKET;
    }
    if (!settled.empty()) settled += ", ";
    settled += pocket >= 0 ? fmt::format("ball {} captured by pocket {}", index, pocket)
                           : fmt::format("ball {} brought to rest", index);
  }
  OrvLogHelper::LogError(
      TAG, fmt::format("RunBallCollision time[{}] passes[{}] remaining[{}] error[no progress "
                       "within the step; {}; the step ends here]",
                       time, MAX_PASSES_PER_CALL, remaining, settled.empty() ? "nothing settled" : settled));
}

CollisionData& CollisionEngine::NextPooledEvent(std::size_t index) {
  if (index == _eventPool.size()) {
    _eventPool.push_back(std::make_shared<CollisionData>());
  } else if (_eventPool[index].use_count() != 1) {
    _eventPool[index] = std::make_shared<CollisionData>();
  }
  return *_eventPool[index];
}

std::shared_ptr<CollisionDataList> CollisionEngine::FindTableFistCollisionBall(double time) {
  CollisionDataList& all = *allCollisionList;
  CollisionDataList& earliest = *curTimeCollisionList;
  all.clear();
  earliest.clear();
  double best = std::numeric_limits<double>::max();
  std::size_t found = 0;
  CacheBalls(time);
  for (int i = 0; i < _ballCount; ++i) {
    LogicalBall& ball = *_allBalls->at(static_cast<std::size_t>(i));
    if (ball.state != LogicalBall::nSTATE_IN_PLAY) continue;
    CollisionData event;
    if (!FindFirstCollisionInto(ball, time, event)) continue;
    if (event.time < best) best = event.time;
    NextPooledEvent(found) = event;
    all.push_back(_eventPool[found]);
    ++found;
  }
  for (const auto& event : all) {
    if (event->time == best) earliest.push_back(event);
  }
  return curTimeCollisionList;
}

std::shared_ptr<CollisionData> CollisionEngine::FindFirstCollisionBall(LogicalBall& ball, double time) {
  CacheBalls(time);
  CollisionData event;
  if (!FindFirstCollisionInto(ball, time, event)) return nullptr;
  return std::make_shared<CollisionData>(event);
}

const SegmentFrame& CollisionEngine::FrameOf(std::size_t k, const Number2D& pStart, const Number2D& pEnd) {
  if (k >= _segments.size()) _segments.resize(k + 1);
  CachedSegment& cached = _segments[k];
  // Bit patterns, not values: -0 and +0 turn the frame differently.
  const std::uint64_t key[4] = {std::bit_cast<std::uint64_t>(pStart.x), std::bit_cast<std::uint64_t>(pStart.y),
                                std::bit_cast<std::uint64_t>(pEnd.x), std::bit_cast<std::uint64_t>(pEnd.y)};
  if (!cached.valid || !std::equal(std::begin(key), std::end(key), std::begin(cached.key))) {
    std::copy(std::begin(key), std::end(key), std::begin(cached.key));
    cached.frame = SegmentFrame::Of(pStart, pEnd);
    cached.valid = true;
  }
  return cached.frame;
}

bool CollisionEngine::FindFirstCollisionInto(LogicalBall& ball, double time, CollisionData& out) {
  const double r = ball.radius;
  const int number = static_cast<int>(ball.number);
  double best = time;
  bool found = false;

  const Number2D& p = *ball.position;
  Number2D& v = *ball.velocity;
  if (ball.state == LogicalBall::nSTATE_IN_PLAY) {
    // Two balls at rest have no relative speed: the test would say never.
    const bool moving = v.x != 0.0 || v.y != 0.0;
    const std::size_t count = _balls.size();
    const std::size_t first = std::size_t{ball.number} + 1;
    auto consider = [&](double t, std::uint32_t otherNumber) {
      if (t < best) {
        best = t;
        out = CollisionData(number, static_cast<int>(otherNumber), t, 0.0, 0.0);
        found = true;
      }
    };
    if (!_velocitiesShared && _boxesBounded) {
      // Partners in play above this ball, moving ones only for a ball at rest;
      // of those, the ones whose sweep box comes near this ball's.
      const SweepBox box = SweepBox::Of(p, v, r, time);
      std::uint64_t candidates = first >= 64 ? 0 : _inPlayBits & (~std::uint64_t{0} << first);
      if (!moving) candidates &= ~_atRestBits;
      while (candidates != 0) {
        const auto j = static_cast<std::size_t>(std::countr_zero(candidates));
        candidates &= candidates - 1;
        if (box.Apart(_boxMinX[j], _boxMaxX[j], _boxMinY[j], _boxMaxY[j])) continue;
        const LogicalBall& other = *_balls[j];
        consider(kernels::BallBallTime(p, v, r, *other.position, *other.velocity, other.radius, best), other.number);
      }
    } else {
      for (std::size_t j = first; j < count; ++j) {
        const LogicalBall& other = *_balls[j];
        if (other.state != LogicalBall::nSTATE_IN_PLAY) continue;
        consider(Collision::BallBallCollisionTime(ball, other, best), other.number);
      }
    }
  }

  // Balls whose sweep over the search stays well inside the table cannot reach
  // a cushion, a jaw or a pocket's pull.
  if (SweepInsideTable(*_rect, p, v, r, time)) return found;

  const Number2DList& pockets = *_pocketArr;
  const std::size_t pocketCount = pockets.size();
  for (std::size_t k = 0; k < pocketCount; ++k) {
    const Number2D& pocket = *pockets[k];
    const double dx = pocket.x - p.x;
    const double dy = pocket.y - p.y;
    const double dist = std::sqrt(dx * dx + dy * dy);
    if (dist < kPocketPullDistance) {
      v.x = v.x + (dx * kPocketPull) * time;
      v.y = v.y + (dy * kPocketPull) * time;
      if (dist < kPocketCaptureDistance) {
        ball.pocketNum = static_cast<std::int32_t>(k);
        ball.state = LogicalBall::nSTATE_IN_POCKET;
        ball.StopMoving();
        break;
      }
    }
  }

  // Captured balls come through here too: at rest they find no cushion or jaw.
  const Number2DList& outline = *_vertex;
  const std::size_t n = outline.size();
  for (std::size_t k = 0; k < n; ++k) {
    const Number2D& pS = *outline[k];
    const Number2D& pE = *outline[k + 1 == n ? 0 : k + 1];
    const double tLine = FrameOf(k, pS, pE).BallTime(p, v, r, best);
    if (tLine < best) {
      best = tLine;
      out = CollisionData(number, -1, tLine, pE.x - pS.x, pE.y - pS.y);
      found = true;
    }
    const double tPoint = kernels::BallPointTime(p, v, r, pS, best);
    if (tPoint < best) {
      best = tPoint;
      // The jaw's tangent at the ball's position: a jaw bounces like a cushion along it.
      out = CollisionData(number, -1, tPoint, pS.y - p.y, p.x - pS.x);
      found = true;
    }
  }
  return found;
}

void CollisionEngine::TurnCollision(const CollisionData& point) {
  LogicalBall& ball = *_allBalls->at(static_cast<std::size_t>(point.ballA));
  if (point.ballB == -1) {
    Collision::BallLineCollision(ball, Collision::GetAngle(point.x, point.y));
    return;
  }
  Collision::BallBallCollision(ball, *_allBalls->at(static_cast<std::size_t>(point.ballB)));
  if (firstCollistionBall == 0) firstCollistionBall = point.ballB;
}

bool CollisionEngine::UpdateAllVelocity(double time) {
  bool turned = false;
  const LogicalBallList& balls = *_allBalls;
  const std::size_t count = balls.size();
  for (std::size_t i = 0; i < count; ++i) {
    LogicalBall& ball = *balls[i];
    if (ball.state != LogicalBall::nSTATE_IN_PLAY) continue;
    if (ball.IsSpinning()) {
      ball.Rotate(time);
      turned = true;
    }
    kernels::UpdateVelocity(ball, time);
  }
  return turned;
}

}  // namespace Billiards
