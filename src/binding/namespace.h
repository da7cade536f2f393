/*
 * Builds script-visible classes, enums and namespaces from C++ types through chained template
 * calls. A namespace call creates or finds the class record and its tables, then returns a
 * builder, whose calls wrap the callable, store it in an overload set or accessor, install a
 * pointer to it in a Lua table and record the member by qualified name. Before a callable is
 * wrapped, its signature is scanned so that the list and std::function types it mentions have
 * their hidden classes ready. Builders are light handles: sets and accessors live in the
 * environment's registry, since Lua holds only raw pointers to them.
 */
#pragma once
// The registration API every subsystem uses to expose its classes:
//
//   binding::Namespace(env, "Billiards")
//       .Class<Number2D>("Number2D")
//       .Constructor<double, double>()
//       .Method("Reset", &Number2D::Reset)
//       .Property("Modulo", &Number2D::Modulo)
//       .Field("x", &Number2D::x)
//       .StaticFunction("Dot", &Number2D::Dot);
//
// Registration is per environment: a new environment is registered again
// (EnvFactory below keeps the list). Registering a name twice adds an
// overload. Callables must not capture LuaRefs of the same environment: the
// environment owns them, and the reference would keep it alive forever.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "binding/callable.h"
#include "binding/class_info.h"
#include "binding/function.h"
#include "binding/lowering.h"
#include "binding/lua_env.h"
#include "binding/lua_ref.h"
#include "binding/registration_ops.h"
#include "binding/value.h"

namespace binding {

namespace detail {

// Declared ahead because PrepareList below calls it, while its definition must follow the
// PrepareType specializations.
template <class T>
void Prepare(const std::shared_ptr<LuaEnv>& env);

template <class T>
ClassInfo& EnsureClass(const std::shared_ptr<LuaEnv>& env) {
  // An unset metatable marks a record whose tables are not built yet. The class can exist here
  // without a name: Base<B>() may run before B is registered, and Class<B>() names the same record
  // later.
  ClassInfo& cls = env->Classes().Create(TypeId<T>());
  if (cls.metatable == LUA_NOREF) {
    cls.cpp_name = typeid(T).name();
    if constexpr (std::is_base_of_v<engine::Object, T>) {
      cls.engine_type = &T::StaticType();
      // The pointer is cast while its type is still known, because the T part may sit at another
      // address than the engine::Object part and a void* cannot be adjusted afterwards.
      cls.from_engine = [](engine::Object* o) -> void* { return static_cast<T*>(o); };
      env->Classes().AddEngineType(T::StaticType(), &cls);
    }
    CreateClassTables(env->State(), cls);
  }
  return cls;
}

// Erases the type for SetValue, which takes a plain function pointer. T must be exactly the type
// that value points at, so callers instantiate it from the type of the variable they pass.
template <class T>
void PushConstant(lua_State* L, const void* value) {
  PushLowered(L, *static_cast<const T*>(value));
}

// Readies the helper classes a signature mentions (lists, boxed std::functions).
template <class List>
struct PrepareList;
template <class... T>
struct PrepareList<TypeList<T...>> {
  static void Run(const std::shared_ptr<LuaEnv>& env) { (Prepare<Bare<T>>(env), ...); }
};
template <class F>
void PrepareSignature(const std::shared_ptr<LuaEnv>& env) {
  using Tr = CallableTraits<F>;
  PrepareList<typename Tr::Params>::Run(env);
  // A result of T* prepares T, since the pointer is stripped first; a void result has nothing to
  // prepare.
  if constexpr (!std::is_void_v<typename Tr::Result>) {
    using R = Bare<std::remove_pointer_t<Bare<typename Tr::Result>>>;
    Prepare<R>(env);
  }
}

std::string Qualify(const std::string& prefix, std::string_view name);

// Calls add(getter, setter pointer) for a class-wide variable: the setter is
// null (a nullptr_t pointer) when the variable is const, so it reads only.
template <class V, class Add>
decltype(auto) WithVariableAccessors(V* variable, Add add) {
  // Both lambdas hold the raw pointer, so the variable must outlive every environment it is
  // registered in.
  auto get = [variable]() -> V& { return *variable; };
  if constexpr (std::is_const_v<V>) {
    return add(get, static_cast<std::nullptr_t*>(nullptr));
  } else {
    auto set = [variable](V value) { *variable = std::move(value); };
    // set is a local, so add must move from it before returning, as the AddAccessor functions do.
    return add(get, &set);
  }
}

}  // namespace detail

// Adds members to one class record. The registering calls return the builder itself, so a chain
// works on a single ClassInfo, and a copy of the builder works on that same record. Order matters
// in two places: a base can be declared only once, and list metamethods need their count property
// to exist already.
template <class T>
class ClassBuilder {
 public:
  ClassBuilder(std::shared_ptr<LuaEnv> env, detail::ClassInfo& cls) : env_(std::move(env)), cls_(&cls) {}

  // Wraps make_shared in a lambda with the listed argument types and passes it to the factory
  // overload below, so Constructor<double, double>() becomes a callable taking two doubles.
  template <class... A>
  ClassBuilder& Constructor() {
    return Constructor([](A... args) { return std::make_shared<T>(std::forward<A>(args)...); });
  }

  // A factory returning std::shared_ptr<T> (or T) as a constructor overload.
  template <class F>
  ClassBuilder& Constructor(F factory) {
    detail::PrepareSignature<F>(env_);
    // The first constructor creates the set and installs both entry points, the call on the class
    // table and New. Later ones only add an overload to that set, so both spellings see it.
    if (!cls_->constructors) {
      auto set = std::make_unique<detail::OverloadSet>();
      set->site = {cls_->name, cls_->qualified + ".New", detail::SiteKind::Constructor};
      // Taken before the move. The vector owns the set through unique_ptr, so the address stays
      // valid when the vector grows.
      cls_->constructors = set.get();
      cls_->sets.push_back(std::move(set));
      detail::SetClassCall(L(), cls_->class_table, cls_->constructors);
      detail::SetClosure(L(), cls_->class_table, "New", detail::ClosureKind::Static, cls_->constructors);
      Record("New", detail::MemberKind::Constructor, cls_->constructors, nullptr);
    }
    cls_->constructors->Add(detail::MakeStatic(std::move(factory)));
    return *this;
  }

  // Declares T's base class (registered before or after): its members are
  // reachable on T objects, and a T is accepted where a B is expected.
  template <class B>
  ClassBuilder& Base() {
    static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>);
    // One base per class. An engine class may already have one, linked by Class(), and then this
    // throws as well.
    if (cls_->base) throw std::logic_error("binding: " + cls_->qualified + " already has a base class");
    detail::ClassInfo& base = detail::EnsureClass<B>(env_);
    // Set before LinkBase, because UpdateIndexMode reads the base chain to choose the kind of
    // __index.
    cls_->base = &base;
    // Goes through T* first: the void* holds the address of the T object, and with several bases
    // the B part can start elsewhere.
    cls_->to_base = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
    detail::LinkBase(L(), *cls_, base);
    return *this;
  }

  // A member function of T (or a base), or a callable taking the receiver first.
  template <class F>
  ClassBuilder& Method(std::string_view name, F f) {
    detail::PrepareSignature<F>(env_);
    detail::OverloadSet& set = MemberSet(name, detail::SiteKind::Method, cls_->members, detail::ClosureKind::Method);
    set.Add(detail::MakeMethod<T>(std::move(f), cls_));
    Record(name, detail::MemberKind::Method, &set, nullptr);
    return *this;
  }

  template <class F>
  ClassBuilder& StaticFunction(std::string_view name, F f) {
    detail::PrepareSignature<F>(env_);
    detail::OverloadSet& set =
        MemberSet(name, detail::SiteKind::Static, cls_->class_table, detail::ClosureKind::Static);
    set.Add(detail::MakeStatic(std::move(f)));
    Record(name, detail::MemberKind::StaticFunction, &set, nullptr);
    return *this;
  }

  // A data member; read-only when const.
  template <class M, class C>
  ClassBuilder& Field(std::string_view name, M C::*member) {
    static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>);
    // The cast to C lets a member declared in a base of T be read through a T receiver.
    auto get = [member](T& self) -> M& { return static_cast<C&>(self).*member; };
    if constexpr (std::is_const_v<M>) {
      return AddAccessor(name, get, static_cast<std::nullptr_t*>(nullptr));
    } else {
      auto set = [member](T& self, M value) { static_cast<C&>(self).*member = std::move(value); };
      return AddAccessor(name, get, &set);
    }
  }

  template <class M, class C>
  ClassBuilder& FieldReadOnly(std::string_view name, M C::*member) {
    auto get = [member](T& self) -> const M& { return static_cast<C&>(self).*member; };
    return AddAccessor(name, get, static_cast<std::nullptr_t*>(nullptr));
  }

  // Getter: a const member function or a callable taking the receiver.
  template <class G>
  ClassBuilder& Property(std::string_view name, G getter) {
    return AddAccessor(name, std::move(getter), static_cast<std::nullptr_t*>(nullptr));
  }
  template <class G, class S>
  ClassBuilder& Property(std::string_view name, G getter, S setter) {
    return AddAccessor(name, std::move(getter), &setter);
  }

  // A class-wide variable; read-only when const.
  template <class V>
  ClassBuilder& StaticField(std::string_view name, V* variable) {
    return detail::WithVariableAccessors(
        variable, [&](auto get, auto* set) -> ClassBuilder& { return AddStaticAccessor(name, get, set); });
  }
  template <class G>
  ClassBuilder& StaticProperty(std::string_view name, G getter) {
    return AddStaticAccessor(name, std::move(getter), static_cast<std::nullptr_t*>(nullptr));
  }
  template <class G, class S>
  ClassBuilder& StaticProperty(std::string_view name, G getter, S setter) {
    return AddStaticAccessor(name, std::move(getter), &setter);
  }

  // A value stored once in the class table (named constants).
  template <class V>
  ClassBuilder& Constant(std::string_view name, const V& value) {
    // lowered must stay alive until SetValue returns, since push reads it through a pointer; the
    // push happens inside that call, so a local is enough. Its decayed type picks the PushConstant
    // instance that casts the pointer back.
    auto lowered = detail::LowerArg(L(), value);
    detail::SetValue(L(), cls_->class_table, std::string(name), &detail::PushConstant<std::decay_t<decltype(lowered)>>,
                     &lowered);
    // __typeName is stored in the class table like other constants but left out of the member
    // records.
    if (name != "__typeName") Record(name, detail::MemberKind::Constant, nullptr, nullptr);
    return *this;
  }

  // obj[i] for integer keys: get(T&, index) and set(T&, index, value).
  template <class G, class S>
  ClassBuilder& Indexer(G getter, S setter) {
    detail::PrepareSignature<G>(env_);
    detail::PrepareSignature<S>(env_);
    auto accessor = std::make_unique<detail::Accessor>();
    accessor->owner = cls_;
    accessor->get_site = {cls_->name, cls_->name, detail::SiteKind::IndexGet};
    accessor->set_site = {cls_->name, cls_->name, detail::SiteKind::IndexSet};
    accessor->get = detail::MakeMethod<T>(std::move(getter), cls_);
    accessor->set = detail::MakeMethod<T>(std::move(setter), cls_);
    cls_->indexer = accessor.get();
    // Must come before the move below, which leaves accessor null.
    Record("[]", detail::MemberKind::Indexer, nullptr, accessor.get());
    cls_->accessors.push_back(std::move(accessor));
    // A plain members table as __index holds only named entries, so an indexer needs the function
    // form.
    detail::UpdateIndexMode(L(), *cls_);
    return *this;
  }

  // obj(...) calls f(T&, ...).
  template <class F>
  ClassBuilder& CallOperator(F f) {
    detail::PrepareSignature<F>(env_);
    if (!cls_->call_operator) {
      auto set = std::make_unique<detail::OverloadSet>();
      set->site = {cls_->name, cls_->qualified + "()", detail::SiteKind::Call};
      set->self_class = cls_;
      cls_->call_operator = set.get();
      cls_->sets.push_back(std::move(set));
      detail::SetClosure(L(), cls_->metatable, "__call", detail::ClosureKind::Operator, cls_->call_operator);
      Record("()", detail::MemberKind::Call, cls_->call_operator, nullptr);
    }
    cls_->call_operator->Add(detail::MakeMethod<T>(std::move(f), cls_));
    return *this;
  }

  // #obj and pairs(obj) for list-like classes, from a Count property.
  ClassBuilder& ListMetamethods(std::string_view count_property) {
    // Searches the accessors registered so far, so the count property must be added before this
    // call. With no match nothing is installed and no error is raised.
    for (const auto& a : cls_->accessors)
      if (a->get_site.name == count_property) detail::SetListMetamethods(L(), *cls_, a.get());
    return *this;
  }

  detail::ClassInfo& Info() { return *cls_; }

 private:
  lua_State* L() const { return detail::OpenState(env_); }

  // Returns the set for a name, creating it and its Lua closure on first use. Name and kind must
  // both match, so a method and a static function called "Reset" get separate sets, one in the
  // members table and one in the class table. A second Method("Reset", ...) finds the first set
  // and only adds an overload.
  detail::OverloadSet& MemberSet(std::string_view name, detail::SiteKind kind, int table, detail::ClosureKind closure) {
    std::string key(name);
    for (auto& set : cls_->sets)
      if (set->site.name == key && set->site.kind == kind) return *set;
    auto set = std::make_unique<detail::OverloadSet>();
    set->site = {key, detail::Qualify(cls_->qualified, name), kind};
    set->self_class = kind == detail::SiteKind::Method ? cls_ : nullptr;
    detail::OverloadSet& ref = *set;
    cls_->sets.push_back(std::move(set));
    detail::SetClosure(L(), table, key, closure, &ref);
    return ref;
  }

  // Wraps a getter and an optional setter as one entry of the members table. S = std::nullptr_t
  // means read-only: the setter pointer is null and not read, and accessor->set keeps its default.
  // Otherwise setter points at a caller's local and is moved from here. Unlike methods, a repeated
  // name does not overload; the new accessor replaces the old table entry.
  template <class G, class S>
  ClassBuilder& AddAccessor(std::string_view name, G getter, S* setter) {
    detail::PrepareSignature<G>(env_);
    auto accessor = std::make_unique<detail::Accessor>();
    accessor->owner = cls_;
    std::string qualified = detail::Qualify(cls_->qualified, name);
    accessor->get_site = {std::string(name), qualified, detail::SiteKind::Getter};
    accessor->set_site = {std::string(name), qualified, detail::SiteKind::Setter};
    accessor->get = detail::MakeMethod<T>(std::move(getter), cls_);
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      detail::PrepareSignature<S>(env_);
      accessor->set = detail::MakeMethod<T>(std::move(*setter), cls_);
    }
    detail::SetAccessor(L(), cls_->members, std::string(name), accessor.get());
    Record(name, detail::MemberKind::Field, nullptr, accessor.get());
    cls_->accessors.push_back(std::move(accessor));
    // The first accessor switches __index from the members table to a function. With the plain
    // table, reading obj.x would yield the stored accessor pointer instead of the field's value.
    if (!cls_->has_accessors) {
      cls_->has_accessors = true;
      detail::UpdateIndexMode(L(), *cls_);
    }
    return *this;
  }

  // Static counterpart of AddAccessor: the callables take no receiver and the pointer goes into
  // the statics table. No index mode update follows, because the class table has an index function
  // from its creation.
  template <class G, class S>
  ClassBuilder& AddStaticAccessor(std::string_view name, G getter, S* setter) {
    detail::PrepareSignature<G>(env_);
    auto accessor = std::make_unique<detail::Accessor>();
    std::string qualified = detail::Qualify(cls_->qualified, name);
    accessor->get_site = {std::string(name), qualified, detail::SiteKind::Getter};
    accessor->set_site = {std::string(name), qualified, detail::SiteKind::Setter};
    accessor->get = detail::MakeStatic(std::move(getter));
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      detail::PrepareSignature<S>(env_);
      accessor->set = detail::MakeStatic(std::move(*setter));
    }
    detail::SetAccessor(L(), cls_->statics, std::string(name), accessor.get());
    Record(name, detail::MemberKind::StaticField, nullptr, accessor.get());
    cls_->accessors.push_back(std::move(accessor));
    return *this;
  }

  // Files the member under the qualified name, so the class must be named before a builder is used
  // on it.
  void Record(std::string_view name, detail::MemberKind kind, const detail::OverloadSet* set,
              const detail::Accessor* accessor) {
    env_->Classes()
        .Record(cls_->qualified, detail::TypeKind::Class, cls_)
        .Add(detail::MemberRecord{std::string(name), kind, set, accessor});
  }

  std::shared_ptr<LuaEnv> env_;
  detail::ClassInfo* cls_;
};

// A table of class-wide members without instances (helpers scripts call
// without an object).
class StaticClassBuilder {
 public:
  // The two references name different tables. Functions and constants go straight into
  // class_table, while accessors go into statics, which the class table's metatable holds for its
  // index functions. Recording the name here lists the class even when it gets no members.
  StaticClassBuilder(std::shared_ptr<LuaEnv> env, std::string qualified, int class_table, int statics)
      : env_(std::move(env)), qualified_(std::move(qualified)), class_table_(class_table), statics_(statics) {
    env_->Classes().Record(qualified_, detail::TypeKind::StaticClass);
  }

  template <class F>
  StaticClassBuilder& Function(std::string_view name, F f) {
    detail::PrepareSignature<F>(env_);
    detail::OverloadSet& set = Set(name);
    set.Add(detail::MakeStatic(std::move(f)));
    Record(name, detail::MemberKind::StaticFunction, &set, nullptr);
    return *this;
  }
  template <class V>
  StaticClassBuilder& Field(std::string_view name, V* variable) {
    return detail::WithVariableAccessors(
        variable, [&](auto get, auto* set) -> StaticClassBuilder& { return AddAccessor(name, get, set); });
  }
  template <class G>
  StaticClassBuilder& Property(std::string_view name, G getter) {
    return AddAccessor(name, std::move(getter), static_cast<std::nullptr_t*>(nullptr));
  }
  template <class G, class S>
  StaticClassBuilder& Property(std::string_view name, G getter, S setter) {
    return AddAccessor(name, std::move(getter), &setter);
  }
  template <class V>
  StaticClassBuilder& Constant(std::string_view name, const V& value) {
    lua_State* L = detail::OpenState(env_);
    auto lowered = detail::LowerArg(L, value);
    detail::SetValue(L, class_table_, std::string(name), &detail::PushConstant<std::decay_t<decltype(lowered)>>,
                     &lowered);
    Record(name, detail::MemberKind::Constant, nullptr, nullptr);
    return *this;
  }

 private:
  detail::OverloadSet& Set(std::string_view name);
  void Record(std::string_view name, detail::MemberKind kind, const detail::OverloadSet* set,
              const detail::Accessor* accessor) {
    env_->Classes()
        .Record(qualified_, detail::TypeKind::StaticClass)
        .Add(detail::MemberRecord{std::string(name), kind, set, accessor});
  }

  template <class G, class S>
  StaticClassBuilder& AddAccessor(std::string_view name, G getter, S* setter) {
    detail::PrepareSignature<G>(env_);
    auto accessor = std::make_unique<detail::Accessor>();
    std::string qualified = detail::Qualify(qualified_, name);
    accessor->get_site = {std::string(name), qualified, detail::SiteKind::Getter};
    accessor->set_site = {std::string(name), qualified, detail::SiteKind::Setter};
    accessor->get = detail::MakeStatic(std::move(getter));
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      detail::PrepareSignature<S>(env_);
      accessor->set = detail::MakeStatic(std::move(*setter));
    }
    // The registry takes the accessor, as there is no ClassInfo to own it, and the reference it
    // returns gives the address placed in Lua.
    detail::Accessor& owned = env_->Classes().AddFreeAccessor(std::move(accessor));
    detail::SetAccessor(detail::OpenState(env_), statics_, std::string(name), &owned);
    Record(name, detail::MemberKind::StaticField, nullptr, &owned);
    return *this;
  }

  std::shared_ptr<LuaEnv> env_;
  std::string qualified_;
  int class_table_;
  int statics_;
};

// An enumeration as a table of name -> number.
template <class E>
class EnumBuilder {
 public:
  EnumBuilder(std::shared_ptr<LuaEnv> env, int table, std::string qualified)
      : env_(std::move(env)), table_(table), qualified_(std::move(qualified)) {
    env_->Classes().Record(qualified_, detail::TypeKind::Enum);
  }
  EnumBuilder& Value(std::string_view name, E value) {
    // Scripts see the plain number: with enum class Side : int { Left, Right }, Value("Right",
    // Side::Right) stores 1 under "Right".
    auto number = static_cast<std::underlying_type_t<E>>(value);
    detail::SetValue(detail::OpenState(env_), table_, std::string(name),
                     &detail::PushConstant<std::underlying_type_t<E>>, &number);
    env_->Classes()
        .Record(qualified_, detail::TypeKind::Enum)
        .Add(detail::MemberRecord{std::string(name), detail::MemberKind::EnumValue});
    return *this;
  }

 private:
  std::shared_ptr<LuaEnv> env_;
  int table_;
  std::string qualified_;
};

// A table of the global environment that holds classes, enums, functions and
// nested namespaces. Namespace(env) is the global table itself.
class Namespace {
 public:
  explicit Namespace(std::shared_ptr<LuaEnv> env);
  // A dotted path from the global table: "Billiards", "Engine.UI".
  Namespace(std::shared_ptr<LuaEnv> env, std::string_view path);

  // Creates the child table or reuses an existing one, and throws LuaError when the name holds a
  // value that is not a table. The path grows along: "Engine" and "UI" give "Engine.UI".
  Namespace Nested(std::string_view name) const;

  // Names T and places its class table here, or returns a builder on the same record when T
  // already has this qualified name, so a class can be extended in several steps. Another name
  // throws std::logic_error, because a type has one record and one name.
  template <class T>
  ClassBuilder<T> Class(std::string_view name) const {
    detail::ClassInfo& cls = detail::EnsureClass<T>(env_);
    std::string qualified = detail::Qualify(path_, name);
    if (cls.named && cls.qualified != qualified)
      throw std::logic_error("binding: class already registered as " + cls.qualified);
    // Runs once per class. The names are filled in first because the steps after them read them.
    if (!cls.named) {
      cls.name = std::string(name);
      cls.qualified = qualified;
      cls.named = true;
      detail::SetClassName(env_->State(), cls);
      env_->Classes().Record(cls.qualified, detail::TypeKind::Class, &cls);
      // Only engine ancestors whose records already exist can be found here; registering one later
      // does not repeat the search for this class.
      if constexpr (std::is_base_of_v<engine::Object, T>) LinkEngineBase(cls);
      detail::PlaceTable(env_->State(), table_ref_, cls.name, cls.class_table);
    }
    return ClassBuilder<T>(env_, cls);
  }

  StaticClassBuilder StaticClass(std::string_view name) const;

  template <class E>
  EnumBuilder<E> Enum(std::string_view name) const {
    static_assert(std::is_enum_v<E>);
    // EnsureNamespaceTable returns an existing table, so a second Enum call with the same name
    // adds values to it.
    return EnumBuilder<E>(env_, detail::EnsureNamespaceTable(detail::OpenState(env_), table_ref_, std::string(name)),
                          detail::Qualify(path_, name));
  }

  template <class F>
  const Namespace& Function(std::string_view name, F f) const {
    detail::PrepareSignature<F>(env_);
    // The same qualified name gives the same set, so a second registration becomes an overload
    // behind the closure already in the table.
    detail::OverloadSet& set = FreeSet(name);
    set.Add(detail::MakeStatic(std::move(f)));
    env_->Classes()
        .Record(path_, detail::TypeKind::Namespace)
        .Add(detail::MemberRecord{std::string(name), detail::MemberKind::StaticFunction, &set, nullptr});
    return *this;
  }

  template <class V>
  const Namespace& Constant(std::string_view name, const V& value) const {
    lua_State* L = detail::OpenState(env_);
    auto lowered = detail::LowerArg(L, value);
    detail::SetValue(L, table_ref_, std::string(name), &detail::PushConstant<std::decay_t<decltype(lowered)>>,
                     &lowered);
    env_->Classes()
        .Record(path_, detail::TypeKind::Namespace)
        .Add(detail::MemberRecord{std::string(name), detail::MemberKind::Constant});
    return *this;
  }

  // Empty for the global table, so names registered there carry no prefix.
  const std::string& Path() const { return path_; }
  const std::shared_ptr<LuaEnv>& Env() const { return env_; }

 private:
  Namespace(std::shared_ptr<LuaEnv> env, std::string path, int table_ref);
  detail::OverloadSet& FreeSet(std::string_view name) const;
  // Engine classes find their base among registered classes by engine type.
  void LinkEngineBase(detail::ClassInfo& cls) const;

  std::shared_ptr<LuaEnv> env_;
  std::string path_;
  int table_ref_;  // registry reference, owned by the environment's registry
};

// Applies every registration to each environment it creates, so a restarted
// script host gets the same classes again.
class EnvFactory {
 public:
  using Registration = std::function<void(const std::shared_ptr<LuaEnv>&)>;

  EnvFactory& Add(Registration registration);
  std::shared_ptr<LuaEnv> Create() const;
  void Apply(const std::shared_ptr<LuaEnv>& env) const;

 private:
  std::vector<Registration> registrations_;
};

namespace detail {

// Lists: one hidden class per element type, indexed from 0, with Count.
template <class E>
void RegisterList(const std::shared_ptr<LuaEnv>& env) {
  using V = std::vector<E>;
  ClassInfo& cls = EnsureClass<V>(env);
  // Stops both repeats and endless recursion. The lambdas below take V itself, so preparing their
  // signatures leads back here for the same element type; named must therefore be set before the
  // builder runs.
  if (cls.named) return;
  cls.name = "List";
  cls.qualified = "List";
  cls.named = true;
  SetClassName(env->State(), cls);
  // Valid positions are 0 to Count - 1, and Insert also accepts Count. With Count 3, reading index
  // 3 throws while Insert at 3 appends; on an empty list 0 is valid for Insert alone. Negative
  // values are refused before the cast to size_t would turn them into huge positions.
  auto check = [](const V& v, lua_Integer i, bool allow_end) {
    lua_Integer n = static_cast<lua_Integer>(v.size());
    if (i < 0 || i > n || (i == n && !allow_end))
      throw ScriptError("index " + std::to_string(i) + " out of range for List (Count " + std::to_string(n) + ")");
    return static_cast<std::size_t>(i);
  };
  // Nested lists need no extra step: for std::vector<std::vector<int>>, preparing Add's element
  // parameter registers the class of std::vector<int>.
  ClassBuilder<V>(env, cls)
      .Property("Count", [](const V& v) { return static_cast<lua_Integer>(v.size()); })
      .Method("Add", [](V& v, E e) { v.push_back(std::move(e)); })
      .Method("Clear", [](V& v) { v.clear(); })
      .Method("Insert", [check](V& v, lua_Integer i, E e) { v.insert(v.begin() + check(v, i, true), std::move(e)); })
      .Method("RemoveAt", [check](V& v, lua_Integer i) { v.erase(v.begin() + check(v, i, false)); })
      .Indexer([check](V& v, lua_Integer i) -> E { return v[check(v, i, false)]; },
               [check](V& v, lua_Integer i, E e) { v[check(v, i, false)] = std::move(e); })
      .ListMetamethods("Count");
}

// A C++ std::function reaching Lua: a callable box.
template <class R, class... A>
void RegisterNativeFunction(const std::shared_ptr<LuaEnv>& env, std::function<R(A...)>*) {
  using F = std::function<R(A...)>;
  ClassInfo& cls = EnsureClass<F>(env);
  // As with lists, named ends the recursion, since the call operator takes F itself as its
  // receiver.
  if (cls.named) return;
  cls.name = "Function";
  cls.qualified = "Function";
  cls.named = true;
  SetClassName(env->State(), cls);
  ClassBuilder<F>(env, cls).CallOperator([](F& f, A... args) -> R { return f(std::forward<A>(args)...); });
}

template <class Sig>
void PushNativeFunction(lua_State* L, const std::shared_ptr<std::function<Sig>>& f) {
  PushObject(L, f.get(), f);
}

// Peels wrappers until a list or std::function is reached: std::optional<std::vector<int>> goes to
// the optional case, then to Prepare<std::vector<int>>, then to RegisterList<int>. A type that is
// neither wrapper, list nor std::function does nothing here.
template <class T>
struct PrepareType {
  static void Run(const std::shared_ptr<LuaEnv>& env) {
    if constexpr (kIsList<T>) RegisterList<typename T::value_type>(env);
  }
};
template <class T>
struct PrepareType<std::shared_ptr<T>> {
  static void Run(const std::shared_ptr<LuaEnv>& env) { Prepare<std::remove_cv_t<T>>(env); }
};
template <class T>
struct PrepareType<std::optional<T>> {
  static void Run(const std::shared_ptr<LuaEnv>& env) { Prepare<T>(env); }
};
template <class... T>
struct PrepareType<std::tuple<T...>> {
  static void Run(const std::shared_ptr<LuaEnv>& env) { (Prepare<Bare<T>>(env), ...); }
};
template <class R, class... A>
struct PrepareType<std::function<R(A...)>> {
  static void Run(const std::shared_ptr<LuaEnv>& env) {
    // The null pointer carries only the type, from which the compiler deduces R and A; it is not
    // read.
    RegisterNativeFunction(env, static_cast<std::function<R(A...)>*>(nullptr));
  }
};

template <class T>
void Prepare(const std::shared_ptr<LuaEnv>& env) {
  PrepareType<T>::Run(env);
}

}  // namespace detail
}  // namespace binding
