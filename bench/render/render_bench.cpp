// Repainting the sixteen balls of one frame, single thread, against the
// memory floor: a plain loop that only copies source pixels into the texture;
// and the ball shader's program (single precision, as the compositor runs it)
// on the same balls against the software painter.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "DemoArt.h"
#include "billiards/LogicalBall.h"
#include "billiards/Number3D.h"
#include "billiards/TableData.h"
#include "billiards/render/BallShader.h"
#include "billiards/render/VisualBall.h"
#include "engine/material.h"
#include "engine/shader.h"
#include "engine/texture2d.h"
#include "ratio_reporter.h"

namespace {

constexpr int kBalls = 16;
// 529 pixels a ball, so a frame of sixteen balls has 8,464.
constexpr int kPixels = 23 * 23;

// Sixteen balls with their views, each turned differently.
struct Frame {
  Frame() {
    // Static fields shared by all balls, as are the scales below; each new Frame sets them again
    // to the same values.
    Billiards::TableData::BallData_BallMaskTextureClass = demoart::BallMask();
    Billiards::TableData::BallData_ballNumberClass = demoart::BallNumbers();
    Billiards::TableData::ScaleX = 0.01;
    Billiards::TableData::ScaleY = 0.01;
    for (int i = 0; i < kBalls; ++i) {
      auto ball = std::make_shared<Billiards::LogicalBall>(11.0);
      ball->number = static_cast<std::uint32_t>(i);
      // Ball 15 falls back to type 14, so that type appears twice.
      ball->type = i < 14 ? i : 14;
      // Angles step by 0.37 about one unit-length axis, from 0.37 to 5.92, so the painter meets
      // sixteen different orientations.
      ball->rotation->RotationMatrix(Billiards::Number3D(0.6, 0.0, 0.8), 0.37 * (i + 1));
      ball->visualBall = std::make_shared<Billiards::VisualBall>(ball);
      balls.push_back(ball);
    }
  }
  std::vector<std::shared_ptr<Billiards::LogicalBall>> balls;
};

void BM_PaintSixteenBalls(benchmark::State& state) {
  Frame frame;
  for (auto _ : state) {
    for (const auto& ball : frame.balls) {
      auto& view = *ball->visualBall;
      // Calls the painter directly on the view's own buffers, which leaves out the placing and
      // upload that BM_RenderSixteenBalls includes.
      view.RenderBall(*view._ballData, *view._ballRender, *ball->rotation, 0.0, 0.0);
      benchmark::DoNotOptimize(view._ballRender->data());
    }
  }
  // Pixels divided by time and then inverted give seconds per pixel, which the console shows with
  // an `n` suffix. Ten iterations cover 84,640 pixels; if they took 846.4 microseconds the counter
  // would read 10n. It is set after the loop, when the iteration count is final.
  state.counters["ns_per_pixel"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBalls * kPixels,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PaintSixteenBalls);

// Goes through the ball's own update rather than RenderBall, so its difference from
// BM_PaintSixteenBalls shows what the steps around the painting cost.
void BM_RenderSixteenBalls(benchmark::State& state) {
  Frame frame;
  for (auto _ : state)
    for (const auto& ball : frame.balls) ball->UpdateVisualBall();
}
BENCHMARK(BM_RenderSixteenBalls);

// The same balls drawn by the ball shader's program from their materials.
void BM_BallShaderProgram(benchmark::State& state) {
  Frame frame;
  // Registered once, ahead of the loop; the sixteen materials share this shader.
  const auto shader = Billiards::BallShader::Register();
  std::vector<std::shared_ptr<engine::Material>> materials;
  for (const auto& ball : frame.balls) {
    const auto& view = *ball->visualBall;
    // Each material gets a texture of its own, filled from the pixels that the software painter
    // reads, so both sides start from the same source.
    auto source = std::make_shared<engine::Texture2D>(view._sourceWidth, view._sourceHeight);
    source->SetPixels32(*view._ballData);
    source->Apply(false);
    auto material = std::make_shared<engine::Material>(shader);
    material->SetTexture("_CopyTex", source);
    material->SetFloat("_LightHeight", 64.0f);
    material->SetFloat("_AlphaRadius", static_cast<float>(view._alphaValue));
    const auto& m = *ball->rotation;
    // Values and names are paired by position, for example n[3] = m.n21 with "_N21". A change to
    // one list needs the same change in the other and in the loop bound of 7.
    const double n[] = {m.n11, m.n12, m.n13, m.n21, m.n22, m.n23, m.n33};
    const char* names[] = {"_N11", "_N12", "_N13", "_N21", "_N22", "_N23", "_N33"};
    for (int k = 0; k < 7; ++k) material->SetFloat(names[k], static_cast<float>(n[k]));
    materials.push_back(material);
  }
  // Reused for all sixteen balls, so the timed loop allocates no buffer here.
  std::vector<engine::Color32> texels(kPixels);
  for (auto _ : state) {
    for (const auto& material : materials) {
      Billiards::BallShader::Paint(*material, texels, 23, 23);
      benchmark::DoNotOptimize(texels.data());
    }
  }
}
BENCHMARK(BM_BallShaderProgram);

// The floor: the same pixels written from the source without any arithmetic.
void BM_CopyFloor(benchmark::State& state) {
  Frame frame;
  for (auto _ : state) {
    for (const auto& ball : frame.balls) {
      auto& view = *ball->visualBall;
      const auto& source = *view._ballData;
      auto& target = *view._ballRender;
      // Reads and writes the same two buffers as the painter, so the ratio between them is the
      // price of the arithmetic. Both must hold at least kPixels entries.
      for (int i = 0; i < kPixels; ++i) target[i] = source[i];
      benchmark::DoNotOptimize(target.data());
    }
  }
}
BENCHMARK(BM_CopyFloor);

void PrintFigures(const orv::bench::RatioReporter& reporter) {
  // One iteration handles all sixteen balls, so these are nanoseconds per frame; the prints below
  // divide them down.
  const double paint = reporter.Seconds("BM_PaintSixteenBalls") * 1e9;
  const double render = reporter.Seconds("BM_RenderSixteenBalls") * 1e9;
  const double floor = reporter.Seconds("BM_CopyFloor") * 1e9;
  // The main figures need both of these times. The full render is optional and has its own check
  // below.
  if (paint <= 0.0 || floor <= 0.0) return;
  // For example, a paint time of 84,640 ns gives 84,640 / 16 = 5,290 ns per ball and 84,640 /
  // 8,464 = 10 ns per pixel.
  std::printf("\nball repaint, %d balls of %d pixels: %.0f ns per ball, %.2f ns per pixel (target at most 20)\n",
              kBalls, kPixels, paint / kBalls, paint / (kBalls * kPixels));
  if (render > 0.0)
    std::printf("with placing and upload (RenderBall of the ball): %.0f ns per ball, %.2f ns per pixel\n",
                render / kBalls, render / (kBalls * kPixels));
  // Divided by the same 8,464 pixels as the paint figure, so the two can be read side by side.
  std::printf("copy floor: %.2f ns per pixel\n", floor / (kBalls * kPixels));
  reporter.PrintRatio("paint / copy floor", "BM_PaintSixteenBalls", "BM_CopyFloor");
  // BM_PaintSixteenBalls serves as the peer in both ratios: above it is measured against the plain
  // copy, here the shader program is measured against it.
  reporter.PrintRatio("ball shader program / software painter", "BM_BallShaderProgram", "BM_PaintSixteenBalls");
}

}  // namespace

int main(int argc, char** argv) { return orv::bench::RunBenchmarks(argc, argv, {}, PrintFigures); }
