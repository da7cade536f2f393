#pragma once
// Calls whose arguments are known only at run time (scripts pass an array of
// values). The JNI signature follows from the values' types and the result
// type: bool Z, int32 I, int64 J, float F, double D, text java.lang.String,
// bytes byte[], null java.lang.Object.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "java/java_class.h"
#include "java/java_string.h"

namespace orv::java {

using JavaValue = std::variant<std::nullptr_t, bool, std::int32_t, std::int64_t, float, double, std::string,
                               std::vector<std::uint8_t>>;

std::string SignatureOf(const JavaValue& value);

// The arguments as jvalues, with the Java objects made for texts and bytes
// owned until the call is over.
class JavaArguments {
 public:
  JavaArguments(JNIEnv* env, const std::vector<JavaValue>& values);
  const jvalue* data() const { return values_.data(); }
  // "(Ljava/lang/String;I)" for the given values.
  const std::string& signature() const { return signature_; }

 private:
  std::vector<LocalRef<jobject>> objects_;
  std::vector<jvalue> values_;
  std::string signature_;
};

template <class R>
struct JavaResult;
template <>
struct JavaResult<void> {
  using Raw = void;
  static constexpr const char* kSignature = "V";
};
template <>
struct JavaResult<bool> {
  using Raw = bool;
  static constexpr const char* kSignature = "Z";
};
template <>
struct JavaResult<std::int32_t> {
  using Raw = jint;
  static constexpr const char* kSignature = "I";
};
template <>
struct JavaResult<std::int64_t> {
  using Raw = jlong;
  static constexpr const char* kSignature = "J";
};
template <>
struct JavaResult<float> {
  using Raw = jfloat;
  static constexpr const char* kSignature = "F";
};
template <>
struct JavaResult<double> {
  using Raw = jdouble;
  static constexpr const char* kSignature = "D";
};
template <>
struct JavaResult<std::optional<std::string>> {
  using Raw = LocalRef<jstring>;
  static constexpr const char* kSignature = "Ljava/lang/String;";
};
template <>
struct JavaResult<std::optional<std::vector<std::uint8_t>>> {
  using Raw = LocalRef<jbyteArray>;
  static constexpr const char* kSignature = "[B";
};

// Calls the static method named method with args; R is one of the types above.
template <class R>
R CallStaticWithValues(const JavaClass& cls, const std::string& method, const std::vector<JavaValue>& args) {
  JNIEnv* env = Jvm::Env();
  const JavaArguments arguments(env, args);
  const std::string signature = arguments.signature() + JavaResult<R>::kSignature;
  const jmethodID id = cls.StaticMethodId(method.c_str(), signature.c_str());
  using Raw = typename JavaResult<R>::Raw;
  auto describe = [&] { return detail::Describe(cls.name(), method, signature); };
  if constexpr (std::is_void_v<R>) {
    detail::InvokeChecked<void>(env, nullptr, cls.get(), id, arguments.data(), describe);
  } else if constexpr (std::is_same_v<Raw, LocalRef<jstring>>) {
    const Raw result = detail::InvokeChecked<Raw>(env, nullptr, cls.get(), id, arguments.data(), describe);
    return ToUtf8(env, result.get());
  } else if constexpr (std::is_same_v<Raw, LocalRef<jbyteArray>>) {
    const Raw result = detail::InvokeChecked<Raw>(env, nullptr, cls.get(), id, arguments.data(), describe);
    return ToBytes(env, result.get());
  } else {
    return detail::InvokeChecked<Raw>(env, nullptr, cls.get(), id, arguments.data(), describe);
  }
}

}  // namespace orv::java
