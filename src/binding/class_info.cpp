/*
 * Keeps the C++ records of bound classes and decides whether a boxed object can serve as a given
 * class. Create fills slots indexed by type id, FindEngine goes from an engine type to a
 * registered record, and CastBox turns a box into a pointer of the wanted type. Records, sets and
 * accessors sit behind unique_ptr, so references handed out stay valid when the vectors grow.
 */
#include "binding/class_info.h"

#include "binding/function.h"
#include "binding/lua_env.h"

namespace binding::detail {

const char ObjectBox::kCookie = 0;

std::size_t NextTypeId() {
  static std::atomic<std::size_t> next{0};
  return next++;
}

ClassInfo::ClassInfo() = default;
ClassInfo::~ClassInfo() = default;

bool ClassInfo::IsSameOrDerivedFrom(const ClassInfo* target) const {
  if (engine_type && target->engine_type) return engine_type->IsSameOrSubclassOf(*target->engine_type);
  for (const ClassInfo* c = this; c; c = c->base)
    if (c == target) return true;
  return false;
}

void* CastBox(const ObjectBox& box, const ClassInfo* target) {
  if (box.cls == target) return box.ptr;
  // The object's run-time type decides here, not box.cls, so a box made for a base class still
  // casts to the derived class the object really has.
  if (box.engine) {
    if (target->engine_type && box.engine->GetType().IsSameOrSubclassOf(*target->engine_type))
      return target->from_engine(box.engine);
    return nullptr;
  }
  void* ptr = box.ptr;
  for (const ClassInfo* c = box.cls; c; c = c->base) {
    if (c == target) return ptr;
    if (!c->to_base) break;
    // A base subobject may lie at another address, so every step adjusts the pointer. From C over
    // B to target A, C's to_base runs first, then B's, and A matches.
    ptr = c->to_base(ptr);
  }
  return nullptr;
}

ClassRegistry::ClassRegistry() = default;
ClassRegistry::~ClassRegistry() = default;

const ClassInfo* ClassRegistry::FindEngine(const engine::TypeInfo& type) const {
  // Starts at the type itself and climbs, so the nearest registered ancestor wins.
  for (const engine::TypeInfo* t = &type; t; t = t->base) {
    auto it = by_engine_.find(t);
    if (it != by_engine_.end()) return it->second;
  }
  return nullptr;
}

ClassInfo& ClassRegistry::Create(std::size_t type_id) {
  // Ids are shared by all environments and can arrive with gaps: id 7 in an empty registry makes 8
  // slots, with 0 to 6 left null.
  if (type_id >= by_type_.size()) by_type_.resize(type_id + 1);
  if (!by_type_[type_id]) by_type_[type_id] = std::make_unique<ClassInfo>();
  return *by_type_[type_id];
}

OverloadSet& ClassRegistry::AddFreeSet(std::unique_ptr<OverloadSet> set) {
  free_sets_.push_back(std::move(set));
  return *free_sets_.back();
}

OverloadSet* ClassRegistry::FindFreeSet(const std::string& qualified) const {
  for (const auto& set : free_sets_)
    if (set->site.qualified == qualified) return set.get();
  return nullptr;
}

Accessor& ClassRegistry::AddFreeAccessor(std::unique_ptr<Accessor> accessor) {
  free_accessors_.push_back(std::move(accessor));
  return *free_accessors_.back();
}

void TypeRecord::Add(MemberRecord member) {
  for (const MemberRecord& m : members)
    if (m.name == member.name && m.kind == member.kind) return;
  members.push_back(std::move(member));
}

TypeRecord& ClassRegistry::Record(const std::string& qualified, TypeKind kind, const ClassInfo* cls) {
  // On a hit cls is ignored; the record keeps the class pointer of its first registration.
  for (const auto& record : records_)
    if (record->qualified == qualified && record->kind == kind) return *record;
  records_.push_back(std::make_unique<TypeRecord>());
  TypeRecord& record = *records_.back();
  record.qualified = qualified;
  record.kind = kind;
  record.cls = cls;
  return record;
}

namespace {
int MakeCache(lua_State* L) {
  auto* ref = static_cast<int*>(lua_touserdata(L, 1));
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");  // a box lives only as long as scripts hold it
  lua_setmetatable(L, -2);
  *ref = luaL_ref(L, LUA_REGISTRYINDEX);
  return 0;
}
}  // namespace

void ClassRegistry::Open(lua_State* L) { Protected(L, MakeCache, &cache_ref_, 0); }

}  // namespace binding::detail
