/*
 * Turns a captured exception into text by rethrowing it and catching it again by type.
 */
#include "engine/exception_text.h"

namespace engine {

std::string ExceptionText(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace engine
