/*
 * Reads the device record held by Application where it has an answer, and asks the operating
 * system or the standard library for the rest.
 */
#include "engine/system_info.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <thread>

#include "engine/application.h"

namespace engine {

const std::string& SystemInfo::deviceModel() { return Application::device().model; }
const std::string& SystemInfo::deviceUniqueIdentifier() { return Application::device().unique_identifier; }
const std::string& SystemInfo::graphicsDeviceVersion() { return Application::device().graphics_device_version; }

std::string SystemInfo::operatingSystem() {
  if (!Application::device().operating_system.empty()) return Application::device().operating_system;
  struct utsname name {};
  if (::uname(&name) != 0) return "Unknown";
  return std::string(name.sysname) + " " + name.release;
}

int SystemInfo::processorCount() {
  const unsigned count = std::thread::hardware_concurrency();
  // hardware_concurrency gives 0 when it cannot tell; 1 lets callers divide by the result.
  return count == 0 ? 1 : static_cast<int>(count);
}

int SystemInfo::systemMemorySize() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  // Widened before multiplying so a 32-bit long cannot overflow: 2097152 pages of 4096 bytes give
  // 8192.
  return static_cast<int>(static_cast<long long>(pages) * page_size / (1024 * 1024));
}

}  // namespace engine
