#pragma once
// Calls and field reads on Java objects. The object's class is looked up per
// call and released again before the call returns.

#include <jni.h>

#include <cstdint>
#include <optional>
#include <string>

#include "java/java_call.h"
#include "java/jvm.h"

namespace orv::java {

namespace detail {
// The object's class as a local reference; throws JavaError for a null object.
LocalRef<jclass> ClassOf(JNIEnv* env, jobject object, const char* member);
std::string ClassNameOf(JNIEnv* env, jclass cls);
jmethodID MethodIdOf(JNIEnv* env, jclass cls, const char* method, const char* signature);
jfieldID FieldIdOf(JNIEnv* env, jclass cls, const char* field, const char* signature);
}  // namespace detail

template <class R = void, class... Args>
R CallMethod(jobject object, const char* method, const char* signature, const Args&... args) {
  JNIEnv* env = Jvm::Env();
  const LocalRef<jclass> cls = detail::ClassOf(env, object, method);
  const jmethodID id = detail::MethodIdOf(env, cls.get(), method, signature);
  const jvalue values[sizeof...(Args) + 1] = {detail::Arg(args)...};
  return detail::InvokeChecked<R>(env, object, nullptr, id, values, [&] {
    return detail::Describe(detail::ClassNameOf(env, cls.get()), method, signature);
  });
}

jint GetIntField(jobject object, const char* field);
std::optional<std::string> GetStringField(jobject object, const char* field);
LocalRef<jobject> GetObjectField(jobject object, const char* field, const char* signature);

}  // namespace orv::java
