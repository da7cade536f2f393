/*
 * Turns run-time values into the two things a JNI call needs, a signature and an array of jvalues.
 * One pass over the values extends both, so their positions match. Texts and bytes become new Java
 * objects owned by objects_, while the jvalues hold bare handles, so the JavaArguments must
 * outlive the call.
 */
#include "java/java_value.h"

namespace orv::java {
namespace {

// Joins lambdas into one callable from which std::visit picks by the held type; the using line
// keeps the inherited call operators from being ambiguous.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// JNI matches signatures exactly, so an int32 does not find a long parameter, and null finds only
// one declared as Object.
std::string SignatureOf(const JavaValue& value) {
  return std::visit(Overloaded{
                        [](std::nullptr_t) { return std::string("Ljava/lang/Object;"); },
                        [](bool) { return std::string("Z"); },
                        [](std::int32_t) { return std::string("I"); },
                        [](std::int64_t) { return std::string("J"); },
                        [](float) { return std::string("F"); },
                        [](double) { return std::string("D"); },
                        [](const std::string&) { return std::string("Ljava/lang/String;"); },
                        [](const std::vector<std::uint8_t>&) { return std::string("[B"); },
                    },
                    value);
}

JavaArguments::JavaArguments(JNIEnv* env, const std::vector<JavaValue>& values) {
  values_.reserve(values.size());
  // With room for every value, emplace_back cannot reallocate, and so cannot fail, after release()
  // has given up a reference.
  objects_.reserve(values.size());
  signature_.push_back('(');
  for (const JavaValue& value : values) {
    signature_ += SignatureOf(value);
    values_.push_back(std::visit(Overloaded{
                                     [](std::nullptr_t) { return detail::Arg(jobject{nullptr}); },
                                     [](bool v) { return detail::Arg(v); },
                                     [](std::int32_t v) { return detail::Arg(jint{v}); },
                                     [](std::int64_t v) { return detail::Arg(jlong{v}); },
                                     [](float v) { return detail::Arg(jfloat{v}); },
                                     [](double v) { return detail::Arg(jdouble{v}); },
                                     [&](const std::string& v) {
                                       objects_.emplace_back(env, NewJavaString(env, v).release());
                                       return detail::Arg(objects_.back());
                                     },
                                     [&](const std::vector<std::uint8_t>& v) {
                                       objects_.emplace_back(env, NewByteArray(env, v).release());
                                       return detail::Arg(objects_.back());
                                     },
                                 },
                                 value));
  }
  // The result type is appended by CallStaticWithValues: one int32 gives "(I)", and with a bool
  // result "(I)Z".
  signature_.push_back(')');
}

}  // namespace orv::java
