/*
 * Completes an operation once: the done flag and progress are set before the listeners run, so
 * they read finished state and a nested Finish returns at once.
 */
#include "engine/async_operation.h"

#include <exception>
#include <string>

#include "engine/detail/runtime.h"
#include "engine/log.h"

namespace engine {

void AsyncOperation::Finish() {
  if (done_) return;
  done_ = true;
  progress_ = 1.0f;
  try {
    completed_.Invoke();
  } catch (const std::exception& e) {
    ++detail::runtime().unhandled_exceptions;
    Log::Error(std::string(e.what()) + " (completed listener of an AsyncOperation)");
  }
}

}  // namespace engine
