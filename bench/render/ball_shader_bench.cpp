// Drawing the sixteen balls of a frame with the ball shader's program (single
// precision, run by the compositor) against the software painter (double
// precision) on the same balls and orientations.
#include <benchmark/benchmark.h>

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
// Side of the square that Paint fills: 23 * 23 = 529 texels a ball.
constexpr int kSide = 23;

// Prepares the input of both sides from the same views: the painter reads `_ballData` directly,
// the shader reads a texture filled from it.
struct Frame {
  Frame() {
    // These are static fields, so the textures set here stay in place after the Frame is gone.
    Billiards::TableData::BallData_BallMaskTextureClass = demoart::BallMask();
    Billiards::TableData::BallData_ballNumberClass = demoart::BallNumbers();
    const auto shader = Billiards::BallShader::Register();
    for (int i = 0; i < kBalls; ++i) {
      auto ball = std::make_shared<Billiards::LogicalBall>(11.0);
      // Types run from 0 to 14; the last two balls, 14 and 15, share type 14.
      ball->type = i < 14 ? i : 14;
      // The axis has unit length (0.36 + 0.64 = 1). The angles go from 0.37 for the first ball to
      // 5.92 for the last, so no two balls share an orientation.
      ball->rotation->RotationMatrix(Billiards::Number3D(0.6, 0.0, 0.8), 0.37 * (i + 1));
      ball->visualBall = std::make_shared<Billiards::VisualBall>(ball);
      auto& view = *ball->visualBall;
      auto source = std::make_shared<engine::Texture2D>(view._sourceWidth, view._sourceHeight);
      source->SetPixels32(*view._ballData);
      source->Apply(false);
      auto material = std::make_shared<engine::Material>(shader);
      material->SetTexture("_CopyTex", source);
      material->SetFloat("_LightHeight", 64.0f);
      material->SetFloat("_AlphaRadius", static_cast<float>(view._alphaValue));
      // The same matrix that the painter receives, narrowed from double to float. Seven entries
      // are passed: the first two rows and n33.
      const auto& m = *ball->rotation;
      material->SetFloat("_N11", static_cast<float>(m.n11));
      material->SetFloat("_N12", static_cast<float>(m.n12));
      material->SetFloat("_N13", static_cast<float>(m.n13));
      material->SetFloat("_N21", static_cast<float>(m.n21));
      material->SetFloat("_N22", static_cast<float>(m.n22));
      material->SetFloat("_N23", static_cast<float>(m.n23));
      material->SetFloat("_N33", static_cast<float>(m.n33));
      // Both lists grow together, so one index means the same ball in each.
      balls.push_back(ball);
      materials.push_back(material);
    }
  }
  std::vector<std::shared_ptr<Billiards::LogicalBall>> balls;
  std::vector<std::shared_ptr<engine::Material>> materials;
};

void BM_SoftwarePainter(benchmark::State& state) {
  // Built before the loop, so textures, views and materials are not part of the timing.
  Frame frame;
  for (auto _ : state) {
    for (const auto& ball : frame.balls) {
      auto& view = *ball->visualBall;
      view.RenderBall(*view._ballData, *view._ballRender, *ball->rotation, 0.0, 0.0);
      // Makes the compiler treat the result as used, so the painting cannot be dropped as dead
      // work.
      benchmark::DoNotOptimize(view._ballRender->data());
    }
  }
}
BENCHMARK(BM_SoftwarePainter);

void BM_BallShaderProgram(benchmark::State& state) {
  Frame frame;
  // One buffer serves all the balls, which keeps allocation out of the loop.
  std::vector<engine::Color32> texels(kSide * kSide);
  for (auto _ : state) {
    for (const auto& material : frame.materials) {
      Billiards::BallShader::Paint(*material, texels, kSide, kSide);
      benchmark::DoNotOptimize(texels.data());
    }
  }
}
BENCHMARK(BM_BallShaderProgram);

}  // namespace

int main(int argc, char** argv) {
  if (!orv::bench::InitializeBenchmarks(argc, argv)) return 1;
  // The ratio is asked for on the CPU clock, and the reporter must be the one passed to the run,
  // since it is read afterwards.
  orv::bench::RatioReporter reporter(orv::bench::RatioReporter::Clock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The names must match the registered functions exactly. A ratio below 1 means the shader
  // program is the faster.
  reporter.PrintRatio("ball shader program / software painter, 16 balls", "BM_BallShaderProgram", "BM_SoftwarePainter");
  benchmark::Shutdown();
  return 0;
}
