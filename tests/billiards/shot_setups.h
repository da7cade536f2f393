#pragma once
// Whole shots of our own, shared by the tests and the benchmarks: a table of
// balls made by TableData::InitBalls, laid out and struck.

#include <cmath>
#include <cstdint>
#include <memory>

#include "billiards/BallEngineConfig.h"
#include "billiards/CollisionEngine.h"
#include "billiards/TableData.h"

namespace billiards_test {

struct ShotTable {
  Billiards::TableData table;
  Billiards::CollisionEngine engine;

  explicit ShotTable(int ballCount) {
    const int saved = Billiards::BallEngineConfig::BALL_COUNT;
    Billiards::BallEngineConfig::BALL_COUNT = ballCount;
    table.InitBalls();
    Billiards::BallEngineConfig::BALL_COUNT = saved;
    engine.Init(table.AllBallArr(), table.PocketPoints(), table.Vertexs());
  }
  Billiards::LogicalBall& ball(std::size_t i) { return *table.AllBallArr()->at(i); }
  std::size_t size() const { return table.AllBallArr()->size(); }

  // Calls RunBallCollision until it returns false; the number of calls made.
  int RunToRest(double step = Billiards::BallEngineConfig::TIME, int maxCalls = 20000) {
    for (int calls = 1; calls <= maxCalls; ++calls) {
      if (!engine.RunBallCollision(step)) return calls;
    }
    return maxCalls;
  }
};

// Fifteen balls racked in a triangle with its apex at (198, 0), 0.08 apart;
// the cue ball at (x, y) struck at speed along angle (radians) with spin w.
inline void LayBreak(ShotTable& shot, double cueX, double cueY, double speed, double angle, double wx = 0.0,
                     double wy = 0.0, double wz = 0.0) {
  const double spacing = 22.08;
  const double rowStep = spacing * std::sqrt(3.0) / 2.0;
  std::size_t index = 1;
  for (int row = 0; row < 5; ++row) {
    for (int k = 0; k <= row; ++k) {
      shot.ball(index++).position->Reset(198.0 + row * rowStep, (k - row / 2.0) * spacing);
    }
  }
  shot.ball(0).position->Reset(cueX, cueY);
  shot.ball(0).velocity->Reset(speed * std::cos(angle), speed * std::sin(angle));
  shot.ball(0).w->Reset(wx, wy, wz);
}

// The benchmarks' break: every ball back in play and at rest, then the cue
// ball from (-250, 12) at 1700 units per second into the rack, with a little
// follow and side.
inline void LayBenchmarkBreak(ShotTable& shot) {
  for (std::size_t i = 0; i < shot.size(); ++i) {
    auto& b = shot.ball(i);
    b.state = 1;
    b.velocity->Reset(0, 0);
    b.w->Reset(0, 0, 0);
    b.rotation->Reset();
  }
  LayBreak(shot, -250.0, 12.0, 1700.0, -0.02678, -1.24, -46.3, 10.0);
}

// A small deterministic stream for laying out shots (not the game's rand48).
class ShotRandom {
 public:
  explicit ShotRandom(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  // Uniform in [0, 1).
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<double>(state_ >> 11) * 0x1.0p-53;
  }

 private:
  std::uint64_t state_;
};

// A break with the cue ball's place, speed, direction and spin drawn from seed.
inline void LayRandomBreak(ShotTable& shot, std::uint64_t seed) {
  ShotRandom random(seed);
  const double x = -250.0 + 60.0 * (random.Next() - 0.5);
  const double y = 100.0 * (random.Next() - 0.5);
  const double speed = 300.0 + 2700.0 * random.Next();
  const double angle = std::atan2(-y, 198.0 - x) + 0.1 * (random.Next() - 0.5);
  LayBreak(shot, x, y, speed, angle, 60.0 * (random.Next() - 0.5), 60.0 * (random.Next() - 0.5),
           40.0 * (random.Next() - 0.5));
}

// Sixteen balls at random places on the table, none overlapping another,
// about a third of them moving in random directions at up to 1500 units per
// second with random spin; ball 0 always moves.
inline void LayRandomLayout(ShotTable& shot, std::uint64_t seed) {
  ShotRandom random(seed ^ 0x5bd1e995ULL);
  for (std::size_t i = 0; i < shot.size(); ++i) {
    Billiards::LogicalBall& ball = shot.ball(i);
    for (int attempt = 0;; ++attempt) {
      const double x = 760.0 * (random.Next() - 0.5);
      const double y = 360.0 * (random.Next() - 0.5);
      bool clear = true;
      for (std::size_t j = 0; j < i && clear; ++j) {
        const double dx = shot.ball(j).position->x - x;
        const double dy = shot.ball(j).position->y - y;
        clear = dx * dx + dy * dy >= 23.0 * 23.0;
      }
      if (clear || attempt == 1000) {
        ball.position->Reset(x, y);
        break;
      }
    }
    if (i == 0 || random.Next() < 0.33) {
      const double speed = 1500.0 * random.Next();
      const double angle = 6.283185307179586 * random.Next();
      ball.velocity->Reset(speed * std::cos(angle), speed * std::sin(angle));
      ball.w->Reset(80.0 * (random.Next() - 0.5), 80.0 * (random.Next() - 0.5), 60.0 * (random.Next() - 0.5));
    }
  }
}

// Set-up k of the random sweep: even k a random break, odd k a random layout.
inline void LayRandomSetup(ShotTable& shot, std::uint64_t k) {
  if (k % 2 == 0) {
    LayRandomBreak(shot, 1000000 + k / 2);
  } else {
    LayRandomLayout(shot, k / 2);
  }
}

// The set-ups of the sweep whose step, at some call, made no progress: a ball
// held in a pocket's mouth against a jaw (call 239 and call 431).
inline constexpr std::uint64_t kStuckSweepSetUps[] = {4927, 10571};

// Shots of our own that exercise the engine's paths.
struct OwnShot {
  const char* name;
  int ballCount;
  void (*lay)(ShotTable&);
};

inline const OwnShot kOwnShots[] = {
    {"break", 16, [](ShotTable& s) { LayBreak(s, -250.0, 3.0, 2000.0, 0.0, 2.0, -30.0, 10.0); }},
    // One ball with side spin bouncing round the table, another in its way.
    {"cushion_heavy", 2,
     [](ShotTable& s) {
       s.ball(0).velocity->Reset(2906.7, 742.2);
       s.ball(0).w->Reset(0.0, 0.0, 60.0);
       s.ball(1).position->Reset(150.0, -120.0);
     }},
    // Straight at the bottom right corner pocket.
    {"pocket_capture", 3,
     [](ShotTable& s) {
       s.ball(0).position->Reset(300.0, 100.0);
       s.ball(0).velocity->Reset(1040.0, 1050.0);
       s.ball(1).position->Reset(-300.0, 0.0);
       s.ball(2).position->Reset(-200.0, -60.0);
       s.ball(2).velocity->Reset(-400.0, -430.0);
     }},
    // Mirror images reaching the left and right cushions at the same moment,
    // and two balls meeting head on at the centre.
    {"simultaneous", 4,
     [](ShotTable& s) {
       s.ball(0).position->Reset(-300.0, 50.0);
       s.ball(0).velocity->Reset(-800.0, 0.0);
       s.ball(1).position->Reset(300.0, 50.0);
       s.ball(1).velocity->Reset(800.0, 0.0);
       s.ball(2).position->Reset(-100.0, -100.0);
       s.ball(2).velocity->Reset(500.0, 0.0);
       s.ball(3).position->Reset(100.0, -100.0);
       s.ball(3).velocity->Reset(-500.0, 0.0);
     }},
    // A rack packed 2 units too tight: every neighbour overlaps.
    {"overlapping", 7,
     [](ShotTable& s) {
       for (std::size_t i = 1; i < 7; ++i)
         s.ball(i).position->Reset(100.0 + 20.0 * static_cast<double>(i % 3), 20.0 * static_cast<double>(i / 3));
       s.ball(0).position->Reset(-200.0, 10.0);
       s.ball(0).velocity->Reset(1500.0, 0.0);
     }},
};

}  // namespace billiards_test
