#pragma once
// Owners of JNI references: a local reference is deleted when its owner goes,
// on every path out of a call (returns and exceptions alike), so loops and long
// native frames never run out of local slots. Global references keep a Java
// object (a class) alive across calls and threads.

#include <jni.h>

#include <type_traits>
#include <utility>

namespace orv::java {

template <class T = jobject>
class LocalRef {
  static_assert(std::is_convertible_v<T, jobject>);

 public:
  using element_type = T;
  LocalRef() = default;
  // Adopts ref, a local reference of env's thread (may be null).
  LocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
  ~LocalRef() { reset(); }
  LocalRef(LocalRef&& other) noexcept : env_(other.env_), ref_(std::exchange(other.ref_, nullptr)) {}
  LocalRef& operator=(LocalRef&& other) noexcept {
    if (this != &other) {
      reset();
      env_ = other.env_;
      ref_ = std::exchange(other.ref_, nullptr);
    }
    return *this;
  }
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;

  T get() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }
  void reset() {
    if (ref_) env_->DeleteLocalRef(ref_);
    ref_ = nullptr;
  }
  // Gives up ownership; the caller deletes the reference.
  [[nodiscard]] T release() { return std::exchange(ref_, nullptr); }

 private:
  JNIEnv* env_ = nullptr;
  T ref_ = nullptr;
};

template <class T>
struct IsLocalRef : std::false_type {};
template <class T>
struct IsLocalRef<LocalRef<T>> : std::true_type {};

// A global reference; deleted when the owner goes (from any attached thread).
class GlobalRef {
 public:
  GlobalRef() = default;
  GlobalRef(JNIEnv* env, jobject local);
  ~GlobalRef();
  GlobalRef(GlobalRef&& other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
  GlobalRef& operator=(GlobalRef&& other) noexcept;
  GlobalRef(const GlobalRef&) = delete;
  GlobalRef& operator=(const GlobalRef&) = delete;

  jobject get() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }

 private:
  jobject ref_ = nullptr;
};

}  // namespace orv::java
