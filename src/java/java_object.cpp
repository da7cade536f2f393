/*
 * Reads fields of Java objects and supplies the class and id lookups behind calls on them. A read
 * goes from the object to its runtime class, then to the field id, then to the value. Ids are not
 * cached here, so each access repeats the lookup. The class reference is held to the end because
 * error texts take the class name from it.
 */
#include "java/java_object.h"

#include "java/java_string.h"

namespace orv::java {
namespace detail {

LocalRef<jclass> ClassOf(JNIEnv* env, jobject object, const char* member) {
  if (!object) throw JavaError(std::string(member) + ": the Java object is null");
  return LocalRef<jclass>(env, env->GetObjectClass(object));
}

// Runs while an error is being described, after the original exception was cleared, so an
// exception pending here is a new one and gives way to "?".
std::string ClassNameOf(JNIEnv* env, jclass cls) {
  // The class of a class object is java.lang.Class, where getName is declared; a lookup on cls
  // itself would search the members of the class being named.
  LocalRef<jclass> class_class(env, env->GetObjectClass(cls));
  const jmethodID get_name = env->GetMethodID(class_class.get(), "getName", "()Ljava/lang/String;");
  if (!get_name) {
    env->ExceptionClear();
    return "?";
  }
  LocalRef<jstring> name(env, static_cast<jstring>(env->CallObjectMethod(cls, get_name)));
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return "?";
  }
  return ToUtf8(env, name.get()).value_or("?");
}

jmethodID MethodIdOf(JNIEnv* env, jclass cls, const char* method, const char* signature) {
  const jmethodID id = env->GetMethodID(cls, method, signature);
  ThrowIfPendingWith(env, [&] { return Describe(ClassNameOf(env, cls), method, signature); });
  return id;
}

jfieldID FieldIdOf(JNIEnv* env, jclass cls, const char* field, const char* signature) {
  const jfieldID id = env->GetFieldID(cls, field, signature);
  ThrowIfPendingWith(env, [&] { return Describe(ClassNameOf(env, cls), field, signature); });
  return id;
}

}  // namespace detail

jint GetIntField(jobject object, const char* field) {
  JNIEnv* env = Jvm::Env();
  const LocalRef<jclass> cls = detail::ClassOf(env, object, field);
  // An unknown field throws inside FieldIdOf, so GetIntField is not reached with a null id.
  const jint value = env->GetIntField(object, detail::FieldIdOf(env, cls.get(), field, "I"));
  ThrowIfPendingWith(env, [&] { return detail::Describe(detail::ClassNameOf(env, cls.get()), field, "I"); });
  return value;
}

LocalRef<jobject> GetObjectField(jobject object, const char* field, const char* signature) {
  JNIEnv* env = Jvm::Env();
  const LocalRef<jclass> cls = detail::ClassOf(env, object, field);
  LocalRef<jobject> value(env, env->GetObjectField(object, detail::FieldIdOf(env, cls.get(), field, signature)));
  ThrowIfPendingWith(env, [&] { return detail::Describe(detail::ClassNameOf(env, cls.get()), field, signature); });
  return value;
}

std::optional<std::string> GetStringField(jobject object, const char* field) {
  JNIEnv* env = Jvm::Env();
  const LocalRef<jobject> value = GetObjectField(object, field, "Ljava/lang/String;");
  // A Java null becomes nullopt, distinct from an empty string.
  return ToUtf8(env, static_cast<jstring>(value.get()));
}

}  // namespace orv::java
