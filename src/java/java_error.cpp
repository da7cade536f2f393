/*
 * Turns a raised Java exception into a JavaError that carries its class name and message.
 * ThrowIfPending takes the exception from env and clears it, since JNI permits very few calls
 * while one is pending. ThrowJavaError then queries the object through CallStringMethod, and
 * BuildWhat joins the parts into what().
 */
#include "java/java_error.h"

#include "java/java_ref.h"
#include "java/java_string.h"

namespace orv::java {
namespace {

// Context "A.b()V", class "java.io.IOException" and message "gone" give "A.b()V:
// java.io.IOException: gone"; an empty message drops the last part.
std::string BuildWhat(std::string_view context, const std::string& java_class, const std::string& message) {
  std::string what(context);
  what.append(": ").append(java_class.empty() ? "unknown Java exception" : java_class);
  if (!message.empty()) what.append(": ").append(message);
  return what;
}

// Calls a String-returning no-argument method; empty when anything fails, so a
// failure while describing an exception never hides the exception itself.
std::string CallStringMethod(JNIEnv* env, jobject target, jclass cls, const char* name) {
  const jmethodID method = env->GetMethodID(cls, name, "()Ljava/lang/String;");
  if (!method) {
    env->ExceptionClear();
    return {};
  }
  LocalRef<jstring> text(env, static_cast<jstring>(env->CallObjectMethod(target, method)));
  // A class may override getMessage and throw from it; that second exception is dropped.
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return {};
  }
  if (!text) return {};
  // The text is copied here because ToUtf8 throws when its copy fails, which would replace the
  // error being described.
  const jsize length = env->GetStringLength(text.get());
  std::u16string utf16(static_cast<std::size_t>(length), u'\0');
  env->GetStringRegion(text.get(), 0, length, reinterpret_cast<jchar*>(utf16.data()));
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return {};
  }
  return Utf16ToUtf8(utf16);
}

}  // namespace

// The base is initialised first, so BuildWhat reads both strings before they are moved into the
// members.
JavaError::JavaError(std::string_view context, std::string java_class, std::string java_message)
    : std::runtime_error(BuildWhat(context, java_class, java_message)),
      java_class_(std::move(java_class)),
      java_message_(std::move(java_message)) {}

void ThrowIfPending(JNIEnv* env, std::string_view context) {
  if (!env->ExceptionCheck()) return;
  jthrowable error = env->ExceptionOccurred();
  env->ExceptionClear();
  ThrowJavaError(env, error, context);
}

void ThrowJavaError(JNIEnv* env, jthrowable thrown, std::string_view context) {
  // Takes over thrown, so the reference is deleted as the JavaError leaves.
  const LocalRef<jthrowable> error(env, thrown);
  std::string java_class;
  std::string message;
  if (error) {
    LocalRef<jclass> error_class(env, env->GetObjectClass(error.get()));
    LocalRef<jclass> class_class(env, env->FindClass("java/lang/Class"));
    if (class_class)
      java_class = CallStringMethod(env, error_class.get(), class_class.get(), "getName");
    else
      env->ExceptionClear();
    message = CallStringMethod(env, error.get(), error_class.get(), "getMessage");
  }
  throw JavaError(context, std::move(java_class), std::move(message));
}

GlobalRef::GlobalRef(JNIEnv* env, jobject local) : ref_(local ? env->NewGlobalRef(local) : nullptr) {}

}  // namespace orv::java
