#pragma once
// The process's one Java VM. It is created on first use and never destroyed:
// a VM cannot be created again in a process once it has been destroyed.
//
// Class path, first found wins: Jvm::SetClassPath, the environment variable
// ORV_JAVA_CLASSPATH, then the jar built with the project. Extra VM options
// (such as -Xcheck:jni) come from Jvm::AddOption and from ORV_JAVA_OPTIONS
// (separated by blanks).
//
// The VM's library (libjvm.so) is loaded when the VM is first made, not when
// the program starts: ORV_JVM_LIBRARY names it, else the one found when the
// project was built. A library that cannot be loaded is logged
// ("Jvm.LoadLibrary path[...] error[...]") and Env() throws JavaError.

#include <jni.h>

#include <string>

namespace orv::java {

class Jvm {
 public:
  // Before the VM starts only; both throw JavaError afterwards.
  static void SetClassPath(std::string class_path);
  static void AddOption(std::string option);
  // The class path the VM has or will be given.
  static std::string ClassPath();
  // The jar built with the project.
  static std::string DefaultClassPath();
  // The VM's library that will be (or was) loaded, and the one built in.
  static std::string LibraryPath();
  static std::string DefaultLibraryPath();

  // The calling thread's JNI environment. Starts the VM on first use (throws
  // JavaError when it cannot) and attaches other threads, which are detached
  // again when they end.
  static JNIEnv* Env();
  static bool IsCreated();
};

}  // namespace orv::java
