/*
 * Writes tagged lines to the engine log, with one switch per severity. The overloads that take an
 * object test the switch before TagOf, so a disabled line costs no demangling or string building.
 */
#include "base/OrvLogHelper.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "engine/log.h"

// Constant-initialised, so code that logs during static initialisation already finds errors on and
// the other two off.
std::atomic<bool> OrvLogHelper::s_EnableLog{false};
std::atomic<bool> OrvLogHelper::s_EnableLogWarning{false};
std::atomic<bool> OrvLogHelper::s_EnableLogError{true};

namespace {

std::string BuildLine(std::string_view tag, std::string_view msg) {
  std::string line;
  // The 3 covers "[" and "]:".
  line.reserve(tag.size() + msg.size() + 3);
  line.push_back('[');
  line.append(tag);
  line.append("]:");
  line.append(msg);
  return line;
}

// Relaxed order is enough: the flag guards no other data.
bool Enabled(const std::atomic<bool>& flag) { return flag.load(std::memory_order_relaxed); }

}  // namespace

std::string OrvLogHelper::TagOf(const IOrvLogger& obj) {
  const char* mangled = typeid(obj).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  // A name that cannot be demangled is used as it is.
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  // Drop template arguments, then the namespace path.
  if (auto lt = name.find('<'); lt != std::string::npos) name.erase(lt);
  // Must follow the cut at "<": in "a::Box<b::C>" the last "::" would otherwise lie inside the
  // arguments and leave "C>".
  if (auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

void OrvLogHelper::Log(std::string_view tag, std::string_view msg) {
  if (Enabled(s_EnableLog)) engine::Log::Info(BuildLine(tag, msg));
}

void OrvLogHelper::LogWarning(std::string_view tag, std::string_view msg) {
  if (Enabled(s_EnableLogWarning)) engine::Log::Warning(BuildLine(tag, msg));
}

void OrvLogHelper::LogError(std::string_view tag, std::string_view msg) {
  if (Enabled(s_EnableLogError)) engine::Log::Error(BuildLine(tag, msg));
}

void OrvLogHelper::Log(const IOrvLogger& obj, std::string_view msg) {
  if (Enabled(s_EnableLog)) engine::Log::Info(BuildLine(TagOf(obj), msg));
}

void OrvLogHelper::LogWarning(const IOrvLogger& obj, std::string_view msg) {
  if (Enabled(s_EnableLogWarning)) engine::Log::Warning(BuildLine(TagOf(obj), msg));
}

void OrvLogHelper::LogError(const IOrvLogger& obj, std::string_view msg) {
  if (Enabled(s_EnableLogError)) engine::Log::Error(BuildLine(TagOf(obj), msg));
}
