// Repainting the sixteen balls of one frame, single thread, against the
// memory floor: a plain loop that only copies source pixels into the texture.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "DemoArt.h"
#include "billiards/LogicalBall.h"
#include "billiards/Number3D.h"
#include "billiards/TableData.h"
#include "billiards/render/VisualBall.h"
#include "engine/texture2d.h"

namespace {

constexpr int kBalls = 16;
constexpr int kPixels = 23 * 23;

// Best nanoseconds per frame of each contender, printed with the ratio at exit.
struct Figures {
  double paint = 0.0;
  double render = 0.0;
  double floor = 0.0;
  ~Figures() {
    if (paint <= 0.0 || floor <= 0.0) return;
    std::printf("\nball repaint, %d balls of %d pixels: %.0f ns per ball, %.2f ns per pixel (target at most 20)\n",
                kBalls, kPixels, paint / kBalls, paint / (kBalls * kPixels));
    if (render > 0.0)
      std::printf("with placing and upload (RenderBall of the ball): %.0f ns per ball, %.2f ns per pixel\n",
                  render / kBalls, render / (kBalls * kPixels));
    std::printf("paint / copy floor: %.2f (floor %.2f ns per pixel)\n", paint / floor, floor / (kBalls * kPixels));
  }
};
Figures g_figures;

class Timer {
 public:
  Timer(benchmark::State& state, double& best) : state_(state), best_(best), start_(Clock::now()) {}
  ~Timer() {
    if (state_.iterations() == 0) return;
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start_).count() /
                      static_cast<double>(state_.iterations());
    if (best_ == 0.0 || ns < best_) best_ = ns;
  }

 private:
  using Clock = std::chrono::steady_clock;
  benchmark::State& state_;
  double& best_;
  Clock::time_point start_;
};

// Sixteen balls with their views, each turned differently.
struct Frame {
  Frame() {
    Billiards::TableData::BallData_BallMaskTextureClass = demoart::BallMask();
    Billiards::TableData::BallData_ballNumberClass = demoart::BallNumbers();
    Billiards::TableData::ScaleX = 0.01;
    Billiards::TableData::ScaleY = 0.01;
    for (int i = 0; i < kBalls; ++i) {
      auto ball = std::make_shared<Billiards::LogicalBall>(11.0);
      ball->number = static_cast<std::uint32_t>(i);
      ball->type = i < 14 ? i : 14;
      ball->rotation->RotationMatrix(Billiards::Number3D(0.6, 0.0, 0.8), 0.37 * (i + 1));
      ball->visualBall = std::make_shared<Billiards::VisualBall>(ball);
      balls.push_back(ball);
    }
  }
  std::vector<std::shared_ptr<Billiards::LogicalBall>> balls;
};

void BM_PaintSixteenBalls(benchmark::State& state) {
  Frame frame;
  Timer timer(state, g_figures.paint);
  for (auto _ : state) {
    for (const auto& ball : frame.balls) {
      auto& view = *ball->visualBall;
      view.RenderBall(*view._ballData, *view._ballRender, *ball->rotation, 0.0, 0.0);
      benchmark::DoNotOptimize(view._ballRender->data());
    }
  }
  state.counters["ns_per_pixel"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBalls * kPixels,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PaintSixteenBalls);

void BM_RenderSixteenBalls(benchmark::State& state) {
  Frame frame;
  Timer timer(state, g_figures.render);
  for (auto _ : state)
    for (const auto& ball : frame.balls) ball->UpdateVisualBall();
}
BENCHMARK(BM_RenderSixteenBalls);

// The floor: the same pixels written from the source without any arithmetic.
void BM_CopyFloor(benchmark::State& state) {
  Frame frame;
  Timer timer(state, g_figures.floor);
  for (auto _ : state) {
    for (const auto& ball : frame.balls) {
      auto& view = *ball->visualBall;
      const auto& source = *view._ballData;
      auto& target = *view._ballRender;
      for (int i = 0; i < kPixels; ++i) target[i] = source[i];
      benchmark::DoNotOptimize(target.data());
    }
  }
}
BENCHMARK(BM_CopyFloor);

}  // namespace

BENCHMARK_MAIN();
