#pragma once
// Errors that cross between Lua and C++.

#include <stdexcept>
#include <string>

namespace binding {

// A Lua error raised inside a call that C++ made: the script's message and the
// Lua stack traceback at the point of the error (empty when Lua gave none, as
// for memory errors). what() holds both.
class LuaError : public std::runtime_error {
 public:
  explicit LuaError(std::string message, std::string traceback = {});

  const std::string& Message() const { return message_; }
  const std::string& Traceback() const { return traceback_; }

 private:
  std::string message_;
  std::string traceback_;
};

// Thrown by bound C++ code whose message must reach the script unchanged,
// without the "Class.Method: " prefix other exceptions get.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace binding
