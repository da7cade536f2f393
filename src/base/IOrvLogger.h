#pragma once

// Marker for classes that log for themselves: OrvLogHelper tags their lines
// with the short name of their run-time class.
class IOrvLogger {
 public:
  virtual ~IOrvLogger() = default;
};
