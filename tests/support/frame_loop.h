#pragma once
// Drives the engine's frames until something holds, for tests of async work
// (web requests, worker results, delays). Between frames it waits a little
// for network activity instead of spinning.

#include <chrono>
#include <functional>
#include <thread>

#include "engine/main_thread_queue.h"
#include "engine/player.h"
#include "engine/web_request.h"

namespace orv::test {

// True when done() held before `limit` of wall time passed.
inline bool RunFramesUntil(engine::Player& player, const std::function<bool()>& done,
                           std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    player.RunFrame();
    if (engine::WebRequest::ActiveCount() > 0) {
      engine::WebRequest::WaitForNetwork(2);
    } else if (engine::MainThreadQueue::PendingCount() == 0) {
      std::this_thread::yield();
    }
  }
  return true;
}

}  // namespace orv::test
