// The billiards simulation against a general rigid-body engine (Box2D) and
// against a floor (discs moved and bounced off walls, no contact search), all
// on the same 16-ball break in one run; and the heap allocations made inside
// RunBallCollision once the first call has set its buffers up.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "shot_setups.h"

namespace {

using billiards_test::ShotTable;

constexpr double kStep = 0.015;
constexpr int kBalls = 16;

// Microseconds per shot, the best run of each contender. Printed with the
// ratios when the program ends, after the benchmark library's own report.
struct Figures {
  int calls = 0;
  double ours = 0.0;
  double box2d = 0.0;
  double floor = 0.0;
  long allocations = -1;
  ~Figures();
};
Figures g_break;

// Times the benchmark loop body itself and keeps the best time per iteration in best.
class ShotTimer {
 public:
  ShotTimer(benchmark::State& state, double& best) : state_(state), best_(best), start_(Clock::now()) {}
  ~ShotTimer() {
    if (state_.iterations() == 0) return;
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start_).count() /
                      static_cast<double>(state_.iterations());
    if (best_ == 0.0 || us < best_) best_ = us;
  }

 private:
  using Clock = std::chrono::steady_clock;
  benchmark::State& state_;
  double& best_;
  Clock::time_point start_;
};

// Heap allocations inside RunBallCollision after the first call of a break.
long AllocationsAfterTheFirstCall() {
  ShotTable shot(kBalls);
  billiards_test::LayBenchmarkBreak(shot);
  shot.engine.RunBallCollision(kStep);
  const long before = AllocationCount();
  for (int call = 0; call < 20000 && shot.engine.RunBallCollision(kStep); ++call) {
  }
  return AllocationCount() - before;
}

void BM_BilliardsBreak(benchmark::State& state) {
  ShotTable shot(kBalls);
  int calls = 0;
  ShotTimer timer(state, g_break.ours);
  for (auto _ : state) {
    billiards_test::LayBenchmarkBreak(shot);
    calls = shot.RunToRest(kStep);
    benchmark::DoNotOptimize(shot.ball(0).position->x);
  }
  g_break.calls = calls;
  state.counters["steps"] = calls;
  if (g_break.allocations < 0) g_break.allocations = AllocationsAfterTheFirstCall();
}

// Box2D: 16 discs, static cushion edges along the same outline, no gravity,
// damping to rest; metres are 100 table units so speeds sit in Box2D's range.
struct Box2DBreak {
  static constexpr float kScale = 0.01f;
  b2World world{b2Vec2(0.0f, 0.0f)};
  std::vector<b2Body*> balls;

  Box2DBreak() {
    b2BodyDef tableDef;
    b2Body* table = world.CreateBody(&tableDef);
    b2Vec2 outline[28];
    // Box2D's loops run counter-clockwise for an outside normal; ours run clockwise.
    for (int k = 0; k < 28; ++k) {
      const auto& p = Billiards::BallEngineConfig::TABLE_POINTS[27 - k];
      outline[k].Set(static_cast<float>(p[0]) * kScale, static_cast<float>(p[1]) * kScale);
    }
    b2ChainShape chain;
    chain.CreateLoop(outline, 28);
    b2FixtureDef cushion;
    cushion.shape = &chain;
    cushion.restitution = 0.804f;
    cushion.friction = 0.2f;
    table->CreateFixture(&cushion);

    ShotTable layout(kBalls);
    billiards_test::LayBenchmarkBreak(layout);
    for (int i = 0; i < kBalls; ++i) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.bullet = true;  // the cue ball moves 2.3 radii per step
      def.linearDamping = 0.9f;
      def.angularDamping = 0.9f;
      def.position.Set(static_cast<float>(layout.ball(i).position->x) * kScale,
                       static_cast<float>(layout.ball(i).position->y) * kScale);
      b2Body* body = world.CreateBody(&def);
      b2CircleShape circle;
      circle.m_radius = 11.0f * kScale;
      b2FixtureDef fixture;
      fixture.shape = &circle;
      fixture.density = 1.0f;
      fixture.restitution = 0.95f;
      fixture.friction = 0.05f;
      body->CreateFixture(&fixture);
      balls.push_back(body);
    }
    start.resize(kBalls);
    for (int i = 0; i < kBalls; ++i) {
      start[i] = {layout.ball(i).position->x * kScale, layout.ball(i).position->y * kScale,
                  layout.ball(i).velocity->x * kScale, layout.ball(i).velocity->y * kScale};
    }
  }

  struct Start {
    double x, y, vx, vy;
  };
  std::vector<Start> start;

  int Run() {
    for (int i = 0; i < kBalls; ++i) {
      balls[i]->SetTransform(b2Vec2(static_cast<float>(start[i].x), static_cast<float>(start[i].y)), 0.0f);
      balls[i]->SetLinearVelocity(b2Vec2(static_cast<float>(start[i].vx), static_cast<float>(start[i].vy)));
      balls[i]->SetAngularVelocity(0.0f);
      balls[i]->SetAwake(true);
    }
    int steps = 0;
    for (; steps < 20000; ++steps) {
      world.Step(static_cast<float>(kStep), 8, 3);
      bool awake = false;
      for (b2Body* b : balls) awake = awake || b->IsAwake();
      if (!awake) break;
    }
    return steps + 1;
  }
};

void BM_Box2DBreak(benchmark::State& state) {
  Box2DBreak sim;
  int steps = 0;
  ShotTimer timer(state, g_break.box2d);
  for (auto _ : state) {
    steps = sim.Run();
    benchmark::DoNotOptimize(sim.balls[0]->GetPosition().x);
  }
  state.counters["steps"] = steps;
}

// The floor: 16 discs, every one moving (200 to 1700 units per second in
// fixed directions), for as many steps as the break takes: moved, bounced off
// the table's rectangle and slowed by rolling resistance, with no contact
// search, no spin and no event loop.
void BM_FloorBreak(benchmark::State& state) {
  const int steps = g_break.calls > 0 ? g_break.calls : 500;
  const auto& rect = *Billiards::BallEngineConfig::TABLE_RECT;
  double startX[kBalls], startY[kBalls], startVx[kBalls], startVy[kBalls];
  billiards_test::ShotRandom random(7);
  for (int i = 0; i < kBalls; ++i) {
    startX[i] = -300.0 + 40.0 * i;
    startY[i] = -150.0 + 20.0 * i;
    const double speed = 200.0 + 1500.0 * random.Next();
    const double angle = 6.283185307179586 * random.Next();
    startVx[i] = speed * std::cos(angle);
    startVy[i] = speed * std::sin(angle);
  }
  double x[kBalls], y[kBalls], vx[kBalls], vy[kBalls];
  ShotTimer timer(state, g_break.floor);
  for (auto _ : state) {
    for (int i = 0; i < kBalls; ++i) {
      x[i] = startX[i];
      y[i] = startY[i];
      vx[i] = startVx[i];
      vy[i] = startVy[i];
    }
    for (int s = 0; s < steps; ++s) {
      for (int i = 0; i < kBalls; ++i) {
        if (vx[i] == 0.0 && vy[i] == 0.0) continue;
        x[i] += vx[i] * kStep;
        y[i] += vy[i] * kStep;
        if (x[i] < rect.left + 11.0 || x[i] > rect.right - 11.0) vx[i] = -vx[i] * 0.804;
        if (y[i] < rect.top + 11.0 || y[i] > rect.bottom - 11.0) vy[i] = -vy[i] * 0.804;
        const double speed = std::sqrt(vx[i] * vx[i] + vy[i] * vy[i]);
        const double f = std::max(0.0, 1.0 - kStep * 19.6 / speed);
        vx[i] *= f;
        vy[i] *= f;
      }
    }
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    benchmark::ClobberMemory();
  }
  state.counters["steps"] = steps;
}

Figures::~Figures() {
  std::printf("\n");
  if (ours > 0.0 && calls > 0) {
    std::printf("break to rest: %d steps, %.1f us per shot, %.0f shots per second, %.2f ns per ball per step\n", calls,
                ours, 1e6 / ours, ours * 1e3 / (calls * kBalls));
    if (box2d > 0.0)
      std::printf("ours / Box2D per shot: %.3f (Box2D %.1f us; target at most 0.1)\n", ours / box2d, box2d);
    if (floor > 0.0)
      std::printf("ours / floor per shot: %.2f (floor %.1f us; target at most 5)\n", ours / floor, floor);
  }
  if (allocations >= 0)
    std::printf("heap allocations inside RunBallCollision after the first call: %ld (target 0)\n", allocations);
}

}  // namespace

BENCHMARK(BM_BilliardsBreak)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Box2DBreak)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorBreak)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
