// A recorded input file (orv-player --input). What reads is in frame order,
// within the limits, and each event is one the engine would take from a
// window: pointer events at finite positions, key events with key names.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/input_file.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  engine::InputFileLimits limits;
  limits.maxEvents = 4096;
  std::string error;
  const auto events =
      engine::ParseInputEvents(std::string_view(reinterpret_cast<const char*>(data), size), error, limits);
  if (!events) {
    ORV_FUZZ_CHECK(!error.empty());
    return 0;
  }
  ORV_FUZZ_CHECK(events->size() <= limits.maxEvents);
  ORV_FUZZ_CHECK(
      std::is_sorted(events->begin(), events->end(), [](const auto& a, const auto& b) { return a.frame < b.frame; }));
  for (const engine::TimedInputEvent& timed : *events) {
    ORV_FUZZ_CHECK(timed.frame >= 1);
    const engine::InputEvent& e = timed.event;
    const bool pointer = e.kind == engine::InputEventKind::PointerDown ||
                         e.kind == engine::InputEventKind::PointerMove || e.kind == engine::InputEventKind::PointerUp;
    if (pointer) {
      ORV_FUZZ_CHECK(std::isfinite(e.position.x) && std::isfinite(e.position.y));
      ORV_FUZZ_CHECK(std::fabs(e.position.x) <= limits.maxCoordinate &&
                     std::fabs(e.position.y) <= limits.maxCoordinate);
    } else {
      ORV_FUZZ_CHECK(engine::Input::IsKeyName(e.key));
    }
  }
  return 0;
}
