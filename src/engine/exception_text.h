#pragma once
// What a caught exception says, for a log line or a result.

#include <exception>
#include <string>

namespace engine {

// e.what() of a std::exception, "unknown exception" for anything else, and
// "" for no exception at all.
std::string ExceptionText(const std::exception_ptr& error);

}  // namespace engine
