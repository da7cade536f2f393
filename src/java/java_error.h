#pragma once
// A failed Java call as a C++ error: a Java exception (class and message kept),
// a class or member that cannot be found, or a VM that cannot start.

#include <jni.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace orv::java {

class JavaError : public std::runtime_error {
 public:
  // what() is "<context>: <java class>: <java message>".
  JavaError(std::string_view context, std::string java_class, std::string java_message);
  explicit JavaError(const std::string& what) : std::runtime_error(what) {}

  // "java.io.FileNotFoundException"; empty when no Java exception was involved.
  const std::string& JavaClassName() const { return java_class_; }
  // The exception's own message (getMessage()), possibly empty.
  const std::string& JavaMessage() const { return java_message_; }

 private:
  std::string java_class_;
  std::string java_message_;
};

// If a Java exception is pending on env: clears it and throws it as a JavaError.
void ThrowIfPending(JNIEnv* env, std::string_view context);

// Throws error (already cleared from env) as a JavaError.
[[noreturn]] void ThrowJavaError(JNIEnv* env, jthrowable error, std::string_view context);

// As ThrowIfPending, with the context built only when there is an exception
// (and after it has been cleared, so describe may call Java).
template <class Describe>
void ThrowIfPendingWith(JNIEnv* env, Describe&& describe) {
  if (!env->ExceptionCheck()) return;
  jthrowable error = env->ExceptionOccurred();
  env->ExceptionClear();
  ThrowJavaError(env, error, describe());
}

}  // namespace orv::java
