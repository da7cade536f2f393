#pragma once
// Work handed to the main thread from any thread. The player drains the queue
// once per frame, after LateUpdate; work posted while it drains waits for the
// next frame, so a job that posts itself again cannot stall a frame.

#include <cstddef>
#include <functional>

namespace engine {

class MainThreadQueue {
 public:
  // Safe from any thread.
  static void Post(std::function<void()> work);
  // Main thread: runs the work queued when the call began, in posting order.
  // A job that throws is written to the error log; the others still run.
  // Returns how many jobs ran.
  static std::size_t Drain();
  static std::size_t PendingCount();
  // Drops queued work without running it (engine reset).
  static void Clear();

  // Called (from the posting thread) after every Post, so a main thread that
  // sleeps waiting for the network wakes for posted work too. One listener;
  // it must be safe from any thread.
  static void SetPostListener(void (*listener)());

  // The thread that runs the engine: the one that last reset it.
  static bool IsMainThread();
  static void SetMainThreadToCurrent();
};

}  // namespace engine
