#pragma once
// A handle of a Java class: a global reference, shared by copies, with the
// class's method and field ids looked up once.

#include <jni.h>

#include <memory>
#include <string>
#include <string_view>

#include "java/java_call.h"
#include "java/jvm.h"

namespace orv::java {

class JavaClass {
 public:
  JavaClass() = default;
  // "com.example.Name" (or "com/example/Name"); throws JavaError when the
  // class cannot be found.
  static JavaClass Find(std::string_view name);

  explicit operator bool() const { return state_ != nullptr; }
  jclass get() const;
  // The dotted name.
  const std::string& name() const;
  friend bool operator==(const JavaClass& a, const JavaClass& b) { return a.state_ == b.state_; }

  // Ids; throw JavaError when the member does not exist.
  jmethodID StaticMethodId(const char* method, const char* signature) const;
  jmethodID MethodId(const char* method, const char* signature) const;
  jfieldID StaticFieldId(const char* field, const char* signature) const;

  // Calls a static method, signature in JNI form: "(Ljava/lang/String;)[B".
  template <class R = void, class... Args>
  R CallStatic(const char* method, const char* signature, const Args&... args) const {
    JNIEnv* env = Jvm::Env();
    const jmethodID id = StaticMethodId(method, signature);
    const jvalue values[sizeof...(Args) + 1] = {detail::Arg(args)...};
    return detail::InvokeChecked<R>(env, nullptr, get(), id, values,
                                    [&] { return detail::Describe(name(), method, signature); });
  }

  template <class T = jobject>
  LocalRef<T> GetStaticObjectField(const char* field, const char* signature) const {
    JNIEnv* env = Jvm::Env();
    const jfieldID id = StaticFieldId(field, signature);
    LocalRef<T> value(env, static_cast<T>(env->GetStaticObjectField(get(), id)));
    ThrowIfPendingWith(env, [&] { return detail::Describe(name(), field, signature); });
    return value;
  }

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace orv::java
