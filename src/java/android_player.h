#pragma once
// Host side of the engine's Android player class on the Java side
// ("org.orv.player.OrvPlayer", java/org/orv/player): it starts the activity of
// the installed package, whose static field "currentActivity" plug-ins read,
// and routes the Java side's device log into the engine's log.

#include <string>

#include "java/java_class.h"

namespace orv::java {

class AndroidPlayer {
 public:
  static constexpr const char* kClassName = "org.orv.player.OrvPlayer";
  // JNI types of the activity and of what its package manager answers.
  static constexpr const char* kActivityType = "Lorg/orv/player/OrvActivity;";
  static constexpr const char* kGetPackageManager = "()Lorg/orv/player/OrvPackageManager;";
  static constexpr const char* kGetPackageInfo = "(Ljava/lang/String;I)Lorg/orv/player/OrvPackageInfo;";

  // The player class (created once; also hooks the Java log to the engine log).
  static const JavaClass& Class();
  // Runs the activity of the package file at package_path unless it runs
  // already. Throws JavaError when the package cannot be read.
  static void EnsureActivity(const std::string& package_path);
};

}  // namespace orv::java
