#pragma once
// The typed core of every Java call: arguments to jvalue, the JNI call for the
// result type, and the exception check after it. Result types: void, bool,
// jint, jlong, jfloat, jdouble and LocalRef<T> for objects.

#include <jni.h>

#include <string>
#include <string_view>
#include <type_traits>

#include "java/java_error.h"
#include "java/java_ref.h"

namespace orv::java::detail {

inline jvalue Arg(bool v) {
  jvalue j;
  j.z = v ? JNI_TRUE : JNI_FALSE;
  return j;
}
inline jvalue Arg(jint v) {
  jvalue j;
  j.i = v;
  return j;
}
inline jvalue Arg(jlong v) {
  jvalue j;
  j.j = v;
  return j;
}
inline jvalue Arg(jfloat v) {
  jvalue j;
  j.f = v;
  return j;
}
inline jvalue Arg(jdouble v) {
  jvalue j;
  j.d = v;
  return j;
}
inline jvalue Arg(jobject v) {
  jvalue j;
  j.l = v;
  return j;
}
template <class T>
jvalue Arg(const LocalRef<T>& v) {
  return Arg(static_cast<jobject>(v.get()));
}

// Describes the member for an error, built only when a call has failed.
std::string Describe(std::string_view owner, std::string_view member, std::string_view signature);

template <class R>
R Invoke(JNIEnv* env, jobject target, jclass static_class, jmethodID method, const jvalue* args) {
  const bool is_static = static_class != nullptr;
  if constexpr (std::is_void_v<R>) {
    is_static ? env->CallStaticVoidMethodA(static_class, method, args) : env->CallVoidMethodA(target, method, args);
  } else if constexpr (std::is_same_v<R, bool>) {
    return (is_static ? env->CallStaticBooleanMethodA(static_class, method, args)
                      : env->CallBooleanMethodA(target, method, args)) == JNI_TRUE;
  } else if constexpr (std::is_same_v<R, jint>) {
    return is_static ? env->CallStaticIntMethodA(static_class, method, args)
                     : env->CallIntMethodA(target, method, args);
  } else if constexpr (std::is_same_v<R, jlong>) {
    return is_static ? env->CallStaticLongMethodA(static_class, method, args)
                     : env->CallLongMethodA(target, method, args);
  } else if constexpr (std::is_same_v<R, jfloat>) {
    return is_static ? env->CallStaticFloatMethodA(static_class, method, args)
                     : env->CallFloatMethodA(target, method, args);
  } else if constexpr (std::is_same_v<R, jdouble>) {
    return is_static ? env->CallStaticDoubleMethodA(static_class, method, args)
                     : env->CallDoubleMethodA(target, method, args);
  } else {
    static_assert(IsLocalRef<R>::value, "unsupported Java result type");
    jobject result = is_static ? env->CallStaticObjectMethodA(static_class, method, args)
                               : env->CallObjectMethodA(target, method, args);
    return R(env, static_cast<typename R::element_type>(result));
  }
}

// Calls, then turns a pending Java exception into a JavaError; an object result
// is released on that path too.
template <class R, class DescribeFn>
R InvokeChecked(JNIEnv* env, jobject target, jclass static_class, jmethodID method, const jvalue* args,
                DescribeFn&& describe) {
  if constexpr (std::is_void_v<R>) {
    Invoke<R>(env, target, static_class, method, args);
    ThrowIfPendingWith(env, describe);
  } else {
    R result = Invoke<R>(env, target, static_class, method, args);
    ThrowIfPendingWith(env, describe);
    return result;
  }
}

}  // namespace orv::java::detail
