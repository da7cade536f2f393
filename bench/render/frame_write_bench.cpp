// Keeping a frame: the demo's table with sixteen balls composited at
// 900 x 500 and written as a PNG by the frame writer's encoder (zlib level
// 1, one row filter), against libpng writing the same pixels alone with its
// default settings (what saving a frame cost before), in the same run.
// Target: composite and write within 8 ms, so a run that keeps its frames
// (compositing on the main thread, writing on the frame writer's) keeps up
// with 60 frames a second on two cores.

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TableScene.h"
#include "billiards/LogicalBall.h"
#include "billiards/Number2D.h"
#include "billiards/TableData.h"
#include "engine/engine_reset.h"
#include "engine/frame_writer.h"
#include "engine/sprite_compositor.h"
#include "ratio_reporter.h"

namespace {

namespace fs = std::filesystem;

struct Scene {
  demoart::TableScene table;
  std::shared_ptr<Billiards::TableData> data;
  std::shared_ptr<engine::Texture2D> frame;
  std::string path;
};

// The rack the demo breaks, each ball painted once.
Scene& TheScene() {
  static Scene* scene = [] {
    engine::ResetEngine();
    auto* s = new Scene{demoart::BuildTableScene(), std::make_shared<Billiards::TableData>(), nullptr, {}};
    s->data->InitBalls();
    const auto& balls = s->data->AllBallArr();
    for (std::size_t i = 0; i < balls->size(); ++i) {
      const auto& ball = (*balls)[i];
      ball->position->Reset(i == 0 ? -234.0 : 200.0 + (i % 5) * 19.07, i == 0 ? 0.0 : (i / 5.0 - 1.5) * 22.02);
      ball->UpdateVisualBall();
    }
    s->frame = std::make_shared<engine::Texture2D>(demoart::kFrameWidth, demoart::kFrameHeight);
    s->path = (fs::temp_directory_path() / ("orv-frame-bench-" + std::to_string(::getpid()) + ".png")).string();
    return s;
  }();
  return *scene;
}

void BM_CompositeAndWrite(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    engine::SpriteCompositor::RenderInto(*s.table.camera, *s.frame);
    if (auto error = engine::WritePngFile(s.path, s.frame->uploadedPixels(), s.frame->width(), s.frame->height(), 1))
      state.SkipWithError(error->c_str());
  }
}

void BM_CompositeOnly(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    engine::SpriteCompositor::RenderInto(*s.table.camera, *s.frame);
    benchmark::DoNotOptimize(s.frame->uploadedPixels().data());
  }
}

void BM_FastWriteOnly(benchmark::State& state) {
  Scene& s = TheScene();
  engine::SpriteCompositor::RenderInto(*s.table.camera, *s.frame);
  for (auto _ : state)
    if (auto error = engine::WritePngFile(s.path, s.frame->uploadedPixels(), s.frame->width(), s.frame->height(), 1))
      state.SkipWithError(error->c_str());
}

// The peer: libpng's own writer at its defaults, on the same pixels.
void BM_LibpngWriteAlone(benchmark::State& state) {
  Scene& s = TheScene();
  engine::SpriteCompositor::RenderInto(*s.table.camera, *s.frame);
  const auto& pixels = s.frame->uploadedPixels();
  for (auto _ : state) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(s.frame->width());
    image.height = static_cast<png_uint_32>(s.frame->height());
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, s.path.c_str(), 0, pixels.data(), -s.frame->width() * 4, nullptr))
      state.SkipWithError(image.message);
  }
}

BENCHMARK(BM_CompositeAndWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastWriteOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngWriteAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int code = orv::bench::RunBenchmarks(
      argc, argv, {.interleave = true, .clock = orv::bench::RatioReporter::Clock::Cpu},
      [](const orv::bench::RatioReporter& reporter) {
        const double frame = reporter.Seconds("BM_CompositeAndWrite");
        if (frame > 0)
          std::printf(
              "a 900 x 500 frame composited and written: %.2f ms (target <= 8 ms): composite %.2f ms, write %.2f "
              "ms\n",
              frame * 1e3, reporter.Seconds("BM_CompositeOnly") * 1e3, reporter.Seconds("BM_FastWriteOnly") * 1e3);
        reporter.PrintRatio("composite and write / libpng writing alone", "BM_CompositeAndWrite", "BM_LibpngWriteAlone",
                            "<= 1");
      });
  std::error_code ec;
  fs::remove(TheScene().path, ec);
  return code;
}
