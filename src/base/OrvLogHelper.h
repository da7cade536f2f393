#pragma once
// Tagged log lines "[tag]:message" at three severities, each behind its own
// process-wide switch. Safe from any thread: the switches are atomics and the
// engine log serialises its sinks.

#include <atomic>
#include <string>
#include <string_view>

#include "base/IOrvLogger.h"

class OrvLogHelper {
 public:
  static std::atomic<bool> s_EnableLog;
  static std::atomic<bool> s_EnableLogWarning;
  static std::atomic<bool> s_EnableLogError;

  static void Log(std::string_view tag, std::string_view msg);
  static void LogWarning(std::string_view tag, std::string_view msg);
  static void LogError(std::string_view tag, std::string_view msg);

  static void Log(const IOrvLogger& obj, std::string_view msg);
  static void LogWarning(const IOrvLogger& obj, std::string_view msg);
  static void LogError(const IOrvLogger& obj, std::string_view msg);

  // Short name of obj's run-time class, without namespace ("RuntimeLuaFileLoader").
  static std::string TagOf(const IOrvLogger& obj);
};
