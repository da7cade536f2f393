#pragma once
// Base of everything the engine owns: scene objects, components and assets.
//
// Engine objects live in std::shared_ptr. Destroying one does not free it: it
// sets a flag that every holder can test (IsNull below is the engine's null
// test), so a stale reference reads as "destroyed", never as freed memory.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

// The engine's own run-time type description: a full name as scripts and log
// lines print it ("Engine.Texture2D") and the base type, so a request for a
// type can tell an exact match from a base-type match.
struct TypeInfo {
  std::string_view full_name;
  const TypeInfo* base = nullptr;

  bool IsSameOrSubclassOf(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->base)
      if (t == &other) return true;
    return false;
  }
};

// Bits of Object::hideFlags. Engine tools use them to keep helper objects out
// of listings; the reboot helper skips any root whose flags are not zero.
namespace HideFlags {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t HideInHierarchy = 1;
inline constexpr std::uint32_t HideInEditor = 2;
inline constexpr std::uint32_t DontSaveInEditor = 4;
inline constexpr std::uint32_t NotEditable = 8;
inline constexpr std::uint32_t DontSaveInBuild = 16;
inline constexpr std::uint32_t DontUnloadUnusedAsset = 32;
inline constexpr std::uint32_t DontSave = 52;
inline constexpr std::uint32_t HideAndDontSave = 61;
}  // namespace HideFlags

// Declares StaticType() and GetType() for an engine object class.
#define ENGINE_OBJECT_TYPE(Class, Base, FullName)                                    \
 public:                                                                             \
  static const ::engine::TypeInfo& StaticType() {                                    \
    static const ::engine::TypeInfo type{FullName, &Base::StaticType()};             \
    return type;                                                                     \
  }                                                                                  \
  const ::engine::TypeInfo& GetType() const override { return Class::StaticType(); } \
                                                                                     \
 private:

class Object : public std::enable_shared_from_this<Object> {
 public:
  explicit Object(std::string name = {});
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  static const TypeInfo& StaticType() {
    static const TypeInfo type{"Engine.Object", nullptr};
    return type;
  }
  virtual const TypeInfo& GetType() const { return StaticType(); }

  const std::string& GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  std::uint64_t GetInstanceID() const { return instance_id_; }
  bool IsDestroyed() const { return destroyed_; }
  std::uint32_t hideFlags() const { return hide_flags_; }
  void SetHideFlags(std::uint32_t flags) { hide_flags_ = flags; }

  // Destroys at once: lets the subclass send its last notifications while it
  // is still whole, sets the flag, then lets the subclass let go of what it
  // holds. A second call, or one made from inside those hooks, does nothing.
  void DestroyImmediate();

 protected:
  // Runs before the flag is set; scene objects send OnDestroy from here.
  virtual void OnBeforeDestroy() {}
  virtual void OnDestroyImmediate() {}

 private:
  std::string name_;
  std::uint64_t instance_id_;
  std::uint32_t hide_flags_ = HideFlags::None;
  bool destroying_ = false;
  bool destroyed_ = false;
};

// The engine's null test: no object, or an object that has been destroyed.
inline bool IsNull(const Object* object) { return object == nullptr || object->IsDestroyed(); }
template <class T>
bool IsNull(const std::shared_ptr<T>& object) {
  return IsNull(static_cast<const Object*>(object.get()));
}

// Casts to T when the object's engine type is T or derives from it.
template <class T>
std::shared_ptr<T> ObjectCast(const std::shared_ptr<Object>& object) {
  if (!object || !object->GetType().IsSameOrSubclassOf(T::StaticType())) return nullptr;
  return std::static_pointer_cast<T>(object);
}

}  // namespace engine
