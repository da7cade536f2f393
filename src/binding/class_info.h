#pragma once
// What the binding layer knows about each registered C++ class, and the box
// that carries a C++ object inside a Lua full userdata.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "binding/lua.h"
#include "engine/object.h"

namespace binding::detail {

class Function;
struct OverloadSet;
struct Accessor;

// A small dense number per C++ type, the same in every environment.
std::size_t NextTypeId();
template <class T>
std::size_t TypeId() {
  static const std::size_t id = NextTypeId();
  return id;
}

struct ClassInfo {
  ClassInfo();
  ~ClassInfo();
  ClassInfo(const ClassInfo&) = delete;
  ClassInfo& operator=(const ClassInfo&) = delete;

  std::string name;       // as scripts see it: "Number2D"
  std::string qualified;  // with its namespace: "Billiards.Number2D"
  const char* cpp_name = "";
  bool named = false;

  // Registry references of the Lua side: the userdata metatable, the member
  // table (methods and accessors, chained to the base's), the class table
  // scripts see (static members, constructor), and the static accessors.
  int metatable = LUA_NOREF;
  int members = LUA_NOREF;
  int class_table = LUA_NOREF;
  int statics = LUA_NOREF;

  const ClassInfo* base = nullptr;
  void* (*to_base)(void*) = nullptr;
  std::vector<ClassInfo*> derived;
  bool has_accessors = false;  // then __index must be a function, not the member table

  // Engine objects: the engine type and casts between it and the C++ class.
  const engine::TypeInfo* engine_type = nullptr;
  void* (*from_engine)(engine::Object*) = nullptr;

  // Integer-key access (lists).
  Accessor* indexer = nullptr;

  // Owned members; addresses stay fixed because closures point at them.
  std::vector<std::unique_ptr<OverloadSet>> sets;
  std::vector<std::unique_ptr<Accessor>> accessors;
  OverloadSet* constructors = nullptr;
  OverloadSet* call_operator = nullptr;

  bool IsEngineClass() const { return engine_type != nullptr; }
  // Whether an object boxed as `this` can be used as `target`.
  bool IsSameOrDerivedFrom(const ClassInfo* target) const;
};

// The block inside a Lua full userdata. `cookie` and the block size tell our
// boxes from any other userdata (only C code can make userdata, and none of
// ours or the standard library's has this size with this cookie).
struct ObjectBox {
  const void* cookie;
  const ClassInfo* cls;         // class the box was made for (most derived known)
  void* ptr;                    // the object, as a pointer to cls's C++ type
  std::shared_ptr<void> owner;  // keeps it alive
  engine::Object* engine;       // set for engine objects: tested for destruction

  template <class O>
  ObjectBox(const ClassInfo* c, void* p, const std::shared_ptr<O>& o, engine::Object* e)
      : cookie(&kCookie), cls(c), ptr(p), owner(o), engine(e) {}

  static const char kCookie;
};

// The box at a stack index, or null for anything that is not one of ours.
inline ObjectBox* ToBox(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA || lua_rawlen(L, index) != sizeof(ObjectBox)) return nullptr;
  auto* box = static_cast<ObjectBox*>(lua_touserdata(L, index));
  return box->cookie == &ObjectBox::kCookie ? box : nullptr;
}

// The box's object as a pointer to `target`'s C++ type, or null when the
// object is not a `target`.
void* CastBox(const ObjectBox& box, const ClassInfo* target);

// What was registered, member by member, for listings of the script
// interface (DescribeApi, api.h). Callables and accessors are referred to,
// not copied: their signatures are read when the listing is made, once every
// class has its name.
enum class MemberKind { Constructor, Method, StaticFunction, Field, StaticField, Constant, EnumValue, Indexer, Call };
enum class TypeKind { Class, StaticClass, Enum, Namespace };

struct MemberRecord {
  std::string name;
  MemberKind kind = MemberKind::Method;
  const OverloadSet* set = nullptr;    // constructors, methods, functions, call operators
  const Accessor* accessor = nullptr;  // fields, properties, indexers
};

struct TypeRecord {
  std::string qualified;
  TypeKind kind = TypeKind::Class;
  const ClassInfo* cls = nullptr;
  std::vector<MemberRecord> members;

  // A name registered again (another overload) is listed once.
  void Add(MemberRecord member);
};

class ClassRegistry {
 public:
  ClassRegistry();
  ~ClassRegistry();
  ClassRegistry(const ClassRegistry&) = delete;
  ClassRegistry& operator=(const ClassRegistry&) = delete;

  ClassInfo* Find(std::size_t type_id) const { return type_id < by_type_.size() ? by_type_[type_id].get() : nullptr; }
  template <class T>
  ClassInfo* Find() const {
    return Find(TypeId<T>());
  }
  // The most derived registered class of an engine object's run-time type.
  const ClassInfo* FindEngine(const engine::TypeInfo& type) const;

  // Makes the registry tables the boxes need (the identity cache).
  void Open(lua_State* L);
  int cache_ref() const { return cache_ref_; }

  // Creates the C++ record; the Lua side is made by the class builder.
  ClassInfo& Create(std::size_t type_id);
  void AddEngineType(const engine::TypeInfo& type, ClassInfo* cls) { by_engine_[&type] = cls; }

  // Overload sets of namespaces and static classes, owned here.
  OverloadSet& AddFreeSet(std::unique_ptr<OverloadSet> set);
  // The set already bound under this qualified name, if any.
  OverloadSet* FindFreeSet(const std::string& qualified) const;
  Accessor& AddFreeAccessor(std::unique_ptr<Accessor> accessor);

  // The record of a registered type, made on first use, in registration order.
  TypeRecord& Record(const std::string& qualified, TypeKind kind, const ClassInfo* cls = nullptr);
  const std::vector<std::unique_ptr<TypeRecord>>& Records() const { return records_; }

 private:
  std::vector<std::unique_ptr<TypeRecord>> records_;
  std::vector<std::unique_ptr<ClassInfo>> by_type_;
  std::unordered_map<const engine::TypeInfo*, ClassInfo*> by_engine_;
  std::vector<std::unique_ptr<OverloadSet>> free_sets_;
  std::vector<std::unique_ptr<Accessor>> free_accessors_;
  int cache_ref_ = LUA_NOREF;
};

}  // namespace binding::detail
