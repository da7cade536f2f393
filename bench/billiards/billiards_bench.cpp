// The billiards simulation against a general rigid-body engine (Box2D) and
// against two floors (discs moved and bounced off walls; the second also makes
// the 120 pair tests of 16 balls every step), all on the same 16-ball break in
// one run; and the heap allocations made inside RunBallCollision once the
// first call has set its buffers up.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "ratio_reporter.h"
#include "shot_setups.h"

namespace {

using billiards_test::ShotTable;

constexpr double kStep = 0.015;
constexpr int kBalls = 16;

// Steps of our break, which both floors take as well.
int g_breakSteps = 0;
long g_allocations = -1;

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
  for (auto _ : state) {
    billiards_test::LayBenchmarkBreak(shot);
    calls = shot.RunToRest(kStep);
    benchmark::DoNotOptimize(shot.ball(0).position->x);
  }
  g_breakSteps = calls;
  state.counters["steps"] = calls;
  if (g_allocations < 0) g_allocations = AllocationsAfterTheFirstCall();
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
  for (auto _ : state) {
    steps = sim.Run();
    benchmark::DoNotOptimize(sim.balls[0]->GetPosition().x);
  }
  state.counters["steps"] = steps;
}

// The floors: 16 discs, every one moving (200 to 1700 units per second in
// fixed directions), for as many steps as the break takes: moved, bounced off
// the table's rectangle and slowed by rolling resistance, with no spin and no
// event loop. The plain floor makes no contact search; the second one also
// solves every pair's contact time each step (120 pairs for 16 balls), the
// least a search without a broad phase must do.
struct FloorDiscs {
  double x[kBalls], y[kBalls], vx[kBalls], vy[kBalls];

  FloorDiscs() {
    billiards_test::ShotRandom random(7);
    for (int i = 0; i < kBalls; ++i) {
      x[i] = -300.0 + 40.0 * i;
      y[i] = -150.0 + 20.0 * i;
      const double speed = 200.0 + 1500.0 * random.Next();
      const double angle = 6.283185307179586 * random.Next();
      vx[i] = speed * std::cos(angle);
      vy[i] = speed * std::sin(angle);
    }
  }

  // The earliest time within the step at which two discs touch, or kStep.
  double EarliestPairContact() const {
    constexpr double kTouch = 22.0 * 22.0;
    double earliest = kStep;
    for (int i = 0; i < kBalls; ++i) {
      for (int j = i + 1; j < kBalls; ++j) {
        const double dx = x[j] - x[i], dy = y[j] - y[i];
        const double dvx = vx[j] - vx[i], dvy = vy[j] - vy[i];
        const double a = dvx * dvx + dvy * dvy;
        const double b = dx * dvx + dy * dvy;
        if (b >= 0.0 || a == 0.0) continue;  // not closing
        const double disc = b * b - a * (dx * dx + dy * dy - kTouch);
        if (disc < 0.0) continue;
        const double t = (-b - std::sqrt(disc)) / a;
        if (t >= 0.0 && t < earliest) earliest = t;
      }
    }
    return earliest;
  }

  void Move() {
    const auto& rect = *Billiards::BallEngineConfig::TABLE_RECT;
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
};

template <bool kPairTests>
void RunFloor(benchmark::State& state) {
  const int steps = g_breakSteps > 0 ? g_breakSteps : 500;
  const FloorDiscs start;
  double contacts = 0.0;
  for (auto _ : state) {
    FloorDiscs discs = start;
    for (int s = 0; s < steps; ++s) {
      if constexpr (kPairTests) contacts += discs.EarliestPairContact();
      discs.Move();
    }
    benchmark::DoNotOptimize(discs);
    benchmark::DoNotOptimize(contacts);
    benchmark::ClobberMemory();
  }
  state.counters["steps"] = steps;
}

void BM_FloorBreak(benchmark::State& state) { RunFloor<false>(state); }
void BM_FloorBreakWithPairTests(benchmark::State& state) { RunFloor<true>(state); }

void PrintFigures(const orv::bench::RatioReporter& reporter) {
  std::printf("\n");
  const double ours = reporter.Seconds("BM_BilliardsBreak") * 1e6;
  if (ours > 0.0 && g_breakSteps > 0) {
    std::printf("break to rest: %d steps, %.1f us per shot, %.0f shots per second, %.2f ns per ball per step\n",
                g_breakSteps, ours, 1e6 / ours, ours * 1e3 / (g_breakSteps * kBalls));
    reporter.PrintRatio("ours / Box2D per shot", "BM_BilliardsBreak", "BM_Box2DBreak", "<= 0.1x");
    reporter.PrintRatio("ours / floor per shot", "BM_BilliardsBreak", "BM_FloorBreak", "<= 5x");
    reporter.PrintRatio("ours / floor with 120 pair tests per step", "BM_BilliardsBreak", "BM_FloorBreakWithPairTests");
  }
  if (g_allocations >= 0)
    std::printf("heap allocations inside RunBallCollision after the first call: %ld (target 0)\n", g_allocations);
}

}  // namespace

BENCHMARK(BM_BilliardsBreak)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Box2DBreak)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorBreak)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorBreakWithPairTests)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return orv::bench::RunBenchmarks(argc, argv, {}, PrintFigures); }
