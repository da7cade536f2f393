/*
 * Turns the current state of a ball list into numbered PNG files. The constructor prepares the
 * folder first and the scene second; Write then repaints the balls, encodes the scene and stores
 * one file. Both leave a message in error_ on failure.
 */
#include "frame_writer.h"

#include <cstdio>
#include <fstream>

#include "billiards/LogicalBall.h"

namespace orvsim {

FrameWriter::FrameWriter(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec || !std::filesystem::is_directory(folder_, ec)) {
    error_ = "cannot create the frame folder: " + (ec ? ec.message() : std::string("not a folder"));
    return;
  }
  scene_ = demoart::BuildTableScene();
}

bool FrameWriter::Write(std::int64_t call, const Billiards::LogicalBallList& balls) {
  for (const auto& ball : balls) ball->UpdateVisualBall();
  const auto png = scene_.Frame()->EncodeToPNG();
  char name[32];
  // Padded to five digits, so call 7 gives frame_00007.png; call 100000 simply widens the name.
  std::snprintf(name, sizeof name, "frame_%05lld.png", static_cast<long long>(call));
  const auto path = folder_ / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // The flush brings out buffered write errors, and a failed open also ends here because the
  // stream stays failed.
  if (!out.flush()) {
    error_ = path.string() + ": cannot write the frame";
    return false;
  }
  return true;
}

}  // namespace orvsim
