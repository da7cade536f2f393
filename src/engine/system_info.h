#pragma once
// What the device is: model, identifier, graphics, operating system and the
// machine's processors and memory.

#include <string>

namespace engine {

class SystemInfo {
 public:
  static const std::string& deviceModel();
  static const std::string& deviceUniqueIdentifier();
  static const std::string& graphicsDeviceVersion();
  // The layout's operating system text, or the kernel's name and release.
  static std::string operatingSystem();
  static int processorCount();
  // Physical memory in megabytes; 0 when the system does not tell.
  static int systemMemorySize();
};

}  // namespace engine
