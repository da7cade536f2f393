/*
 * Starts packages through the Java player class and carries Java log lines into the engine log.
 * The first use of the class handle installs the native log method, so logging is hooked up before
 * a launch goes through it. Launches run one at a time under a mutex, which also guards the path
 * of the last package started.
 */
#include "java/android_player.h"

#include <mutex>

#include "engine/log.h"
#include "java/java_string.h"

namespace orv::java {
namespace {

// Level 2 and above becomes Error, 1 Warning and the rest Info; a line without text is logged as
// empty.
void JNICALL WriteToEngineLog(JNIEnv* env, jclass, jint level, jstring line) {
  // Nothing may be thrown back into the VM.
  try {
    const std::string text = ToUtf8(env, line).value_or("");
    engine::Log::Write(level >= 2   ? engine::LogLevel::Error
                       : level == 1 ? engine::LogLevel::Warning
                                    : engine::LogLevel::Info,
                       text);
  } catch (...) {
  }
}

void RegisterLogNatives() {
  JNIEnv* env = Jvm::Env();
  const JavaClass log_class = JavaClass::Find("org.orv.player.OrvLog");
  JNINativeMethod method{const_cast<char*>("write"), const_cast<char*>("(ILjava/lang/String;)V"),
                         reinterpret_cast<void*>(&WriteToEngineLog)};
  env->RegisterNatives(log_class.get(), &method, 1);
  ThrowIfPending(env, "RegisterNatives org.orv.player.OrvLog.write");
}

struct Launched {
  std::mutex mutex;
  std::string package_path;
};

}  // namespace

const JavaClass& AndroidPlayer::Class() {
  // Kept for the life of the process, like every class handle of the bridge.
  static const JavaClass* player = [] {
    RegisterLogNatives();
    return new JavaClass(JavaClass::Find(kClassName));
  }();
  return *player;
}

void AndroidPlayer::EnsureActivity(const std::string& package_path) {
  static Launched* launched = new Launched;
  std::lock_guard lock(launched->mutex);
  // Only the last path is remembered, so launching A, B, then A again runs three launches. An
  // empty path never counts as already running, since that is also the initial value.
  if (launched->package_path == package_path && !package_path.empty()) return;
  JNIEnv* env = Jvm::Env();
  const auto path = NewJavaString(env, package_path);
  Class().CallStatic<LocalRef<jobject>>("launch", "(Ljava/lang/String;)Lorg/orv/player/OrvActivity;", path);
  // Stored only after the launch returns: if it throws, the next call tries again.
  launched->package_path = package_path;
}

}  // namespace orv::java
