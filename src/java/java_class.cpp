/*
 * Finds Java classes and remembers their member ids, so that repeated calls skip the JNI lookup.
 * Find builds one State, which copies of the handle share. The id getters hand a lookup lambda to
 * CachedId, which checks the map for that kind of member under the State's mutex and runs the
 * lambda on a miss. A failed lookup leaves as a JavaError before anything is stored, so a later
 * call asks the VM again.
 */
#include "java/java_class.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "java/java_error.h"

namespace orv::java {

// The global reference keeps the class from being unloaded, and with it the cached ids stay valid.
struct JavaClass::State {
  GlobalRef ref;
  std::string name;
  std::mutex mutex;
  // Static and instance ids come from different JNI lookups and must not be swapped between the
  // two kinds of call, hence separate maps.
  std::unordered_map<std::string, jmethodID> static_methods;
  std::unordered_map<std::string, jmethodID> methods;
  std::unordered_map<std::string, jfieldID> static_fields;
};

namespace detail {
std::string Describe(std::string_view owner, std::string_view member, std::string_view signature) {
  std::string text(owner);
  text.append(".").append(member);
  if (!signature.empty() && signature.front() != '(') text.append(":");
  text.append(signature);
  return text;
}
}  // namespace detail

namespace {

template <class Id, class Lookup>
Id CachedId(std::mutex& mutex, std::unordered_map<std::string, Id>& cache, const char* member, const char* signature,
            Lookup&& lookup) {
  // The signature is part of the key, so overloads get entries of their own: "get" with "()I" is
  // stored as "get ()I".
  std::string key(member);
  key.push_back(' ');
  key.append(signature);
  {
    std::lock_guard lock(mutex);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
  }
  // The lookup runs unlocked because it enters the VM and may run a static initialiser. Two
  // threads can miss together; both obtain the same id and emplace keeps the first entry.
  const Id id = lookup();
  std::lock_guard lock(mutex);
  cache.emplace(std::move(key), id);
  return id;
}

}  // namespace

JavaClass JavaClass::Find(std::string_view name) {
  JNIEnv* env = Jvm::Env();
  std::string slashed(name);
  // JNI wants slashes, while name() and error texts use dots, so both forms are made from either
  // spelling.
  std::replace(slashed.begin(), slashed.end(), '.', '/');
  std::string dotted(name);
  std::replace(dotted.begin(), dotted.end(), '/', '.');
  LocalRef<jclass> local(env, env->FindClass(slashed.c_str()));
  ThrowIfPendingWith(env, [&] { return "FindClass " + dotted; });
  if (!local) throw JavaError("FindClass " + dotted + ": no such class");
  JavaClass cls;
  cls.state_ = std::make_shared<State>();
  cls.state_->ref = GlobalRef(env, local.get());
  cls.state_->name = std::move(dotted);
  return cls;
}

jclass JavaClass::get() const { return state_ ? static_cast<jclass>(state_->ref.get()) : nullptr; }

const std::string& JavaClass::name() const {
  // The return type is a reference, so an empty handle needs a string that outlives the call.
  static const std::string none;
  return state_ ? state_->name : none;
}

jmethodID JavaClass::StaticMethodId(const char* method, const char* signature) const {
  if (!state_) throw JavaError(std::string("no Java class for the static method ") + method);
  return CachedId(state_->mutex, state_->static_methods, method, signature, [&] {
    JNIEnv* env = Jvm::Env();
    const jmethodID id = env->GetStaticMethodID(get(), method, signature);
    ThrowIfPendingWith(env, [&] { return detail::Describe(name(), method, signature); });
    return id;
  });
}

jmethodID JavaClass::MethodId(const char* method, const char* signature) const {
  if (!state_) throw JavaError(std::string("no Java class for the method ") + method);
  return CachedId(state_->mutex, state_->methods, method, signature, [&] {
    JNIEnv* env = Jvm::Env();
    const jmethodID id = env->GetMethodID(get(), method, signature);
    ThrowIfPendingWith(env, [&] { return detail::Describe(name(), method, signature); });
    return id;
  });
}

jfieldID JavaClass::StaticFieldId(const char* field, const char* signature) const {
  if (!state_) throw JavaError(std::string("no Java class for the static field ") + field);
  return CachedId(state_->mutex, state_->static_fields, field, signature, [&] {
    JNIEnv* env = Jvm::Env();
    const jfieldID id = env->GetStaticFieldID(get(), field, signature);
    ThrowIfPendingWith(env, [&] { return detail::Describe(name(), field, signature); });
    return id;
  });
}

}  // namespace orv::java
