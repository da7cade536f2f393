/*
 * Turns a C++ function, member function or function object into a Function that Lua can call.
 * MakeMethod and MakeStatic take the signature apart with CallableTraits and instantiate Bound,
 * which uses Param for each parameter and Layout for argument positions and counts. A call goes
 * through Bound::Invoke: arguments are read into a tuple, the callable runs, its result is stored
 * in a slot, and only after the C++ locals are gone is it pushed. Exceptions thrown on the way
 * become an error code rather than passing into Lua.
 */
#pragma once
// Wrapping C++ callables as Functions: parameter adaptation, out
// parameters, receivers, and the two phases of a call (call_safety.h).
//
// Parameters:
//   T, const T&, T&&        a value (value.h); registered classes by value are copied
//   T&, const T&, T*        a registered class or list, in place (T* accepts nil)
//   U& (non-const)          any other type: an out parameter, not taken from
//                           Lua; its value comes back as an extra result
//   std::optional<T>        may be nil or left off at the end
//   std::vector<LuaRef>     every remaining argument (last parameter only)
//   lua_State*              the calling state, no Lua argument

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "binding/function.h"
#include "binding/lowering.h"
#include "binding/lua_env.h"
#include "binding/value.h"

namespace binding::detail {

template <class... T>
struct TypeList {
  static constexpr std::size_t kSize = sizeof...(T);
};

// Left undefined, so binding something that is not callable fails to compile.
template <class F, class Enable = void>
struct CallableTraits;

template <class R, class... A>
struct CallableTraits<R (*)(A...)> {
  using Result = R;
  using Params = TypeList<A...>;
  static constexpr bool kMember = false;
};
template <class R, class... A>
struct CallableTraits<R (*)(A...) noexcept> : CallableTraits<R (*)(A...)> {};

// Qualifiers, noexcept included, are part of a member function pointer's type, so each combination
// needs a specialization of its own.
#define ORV_BINDING_MEMBER_TRAITS(QUALIFIERS, IS_CONST) \
  template <class R, class C, class... A>               \
  struct CallableTraits<R (C::*)(A...) QUALIFIERS> {    \
    using Result = R;                                   \
    using Params = TypeList<A...>;                      \
    using Class = C;                                    \
    static constexpr bool kMember = true;               \
    static constexpr bool kConst = IS_CONST;            \
  };
ORV_BINDING_MEMBER_TRAITS(, false)
ORV_BINDING_MEMBER_TRAITS(const, true)
ORV_BINDING_MEMBER_TRAITS(noexcept, false)
ORV_BINDING_MEMBER_TRAITS(const noexcept, true)
ORV_BINDING_MEMBER_TRAITS(&, false)
ORV_BINDING_MEMBER_TRAITS(const&, true)
#undef ORV_BINDING_MEMBER_TRAITS

// Lambdas and other function objects: the signature of operator().
template <class F>
struct CallableTraits<F, std::void_t<decltype(&F::operator())>> {
  using Op = CallableTraits<decltype(&F::operator())>;
  using Result = typename Op::Result;
  using Params = typename Op::Params;
  // False although operator() is a member: the function object is stored in Bound and called
  // directly, so its own class must not be mistaken for the receiver.
  static constexpr bool kMember = false;
};

// Parameters.
template <class P>
using Bare = std::remove_cv_t<std::remove_reference_t<P>>;

// Lua arguments a parameter takes: 1, 0 (out parameters, lua_State*) or -1 (the rest).
template <class P>
struct Param {
  using U = Bare<P>;
  // A non-const reference to an unboxed type is an out parameter: int& is one, whereas a reference
  // to a boxed class is an ordinary argument used in place.
  static constexpr bool kOut =
      std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>> && !kIsBoxed<U>;
  static constexpr bool kPointer = std::is_pointer_v<U> && kIsBoxed<Bare<std::remove_pointer_t<U>>>;
  static constexpr bool kObjectRef = !kOut && !kPointer && kIsObject<U>;
  // Only a non-const reference reaches the list in place here; a const reference or a list by
  // value is read through Value<U> into the call's own storage.
  static constexpr bool kListRef =
      std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>> && kIsList<U>;
  static constexpr int kSlots = kOut ? 0 : 1;
  static constexpr bool kOptional = false;

  using Pointee = std::conditional_t<kPointer, Bare<std::remove_pointer_t<U>>, U>;
  using Storage = std::conditional_t<kOut, U, std::conditional_t<kPointer || kObjectRef || kListRef, Pointee*, U>>;

  static bool Is(lua_State* L, int i) {
    if constexpr (kPointer) {
      // LUA_TNONE is -1 and LUA_TNIL is 0, so this comparison accepts an absent argument as well
      // as nil.
      return lua_type(L, i) <= LUA_TNIL || BoxedPointer<Pointee>(L, i) != nullptr;
    } else if constexpr (kObjectRef || kListRef) {
      return BoxedPointer<Pointee>(L, i) != nullptr;
    } else {
      return Value<U>::Is(L, i);
    }
  }
  static Storage Read(lua_State* L, int i) {
    if constexpr (kOut) {
      // Value-initialized, so the callable sees 0 in an int& that it reads before writing.
      return U{};
    } else if constexpr (kPointer) {
      return ReadBoxed<Pointee>(L, i, true);
    } else if constexpr (kObjectRef || kListRef) {
      return ReadBoxed<Pointee>(L, i, false);
    } else {
      return Value<U>::Read(L, i);
    }
  }
  static decltype(auto) Pass(Storage& s) {
    if constexpr (kOut || kPointer) {
      // The parentheses matter: with decltype(auto), (s) yields a reference, while a bare s would
      // return a copy and lose what the callable writes to it.
      return (s);  // U& or Pointee*&
    } else if constexpr (kObjectRef || kListRef) {
      // Handed over as an lvalue, so a parameter taken by value copies the object and the one Lua
      // holds is not moved from.
      return (*s);
    } else if constexpr (std::is_rvalue_reference_v<P> || !std::is_reference_v<P>) {
      // The storage belongs to this one call and is passed once, so it can be moved from.
      return std::move(s);
    } else {
      return (s);
    }
  }
  static std::string Name(const ClassRegistry& c) {
    if constexpr (kPointer || kObjectRef || kListRef) {
      return ClassName<Pointee>(c) + (kPointer ? "?" : "");
    } else if constexpr (kOut) {
      // An empty name tells AppendName to leave the parameter out of the signature.
      return "";
    } else {
      return Value<U>::Name(c);
    }
  }
};

template <class X>
struct Param<std::optional<X>> : Param<const std::optional<X>&> {};
template <class X>
struct Param<const std::optional<X>&> {
  using U = std::optional<X>;
  static constexpr bool kOut = false;
  static constexpr int kSlots = 1;
  static constexpr bool kOptional = true;
  using Storage = U;
  static bool Is(lua_State* L, int i) { return Value<U>::Is(L, i); }
  static Storage Read(lua_State* L, int i) { return Value<U>::Read(L, i); }
  static Storage& Pass(Storage& s) { return s; }
  static std::string Name(const ClassRegistry& c) { return Value<U>::Name(c); }
};

template <>
struct Param<lua_State*> {
  static constexpr bool kOut = false;
  // Takes no Lua argument, so parameters after it keep the positions they would have without it.
  static constexpr int kSlots = 0;
  static constexpr bool kOptional = false;
  using Storage = lua_State*;
  static bool Is(lua_State*, int) { return true; }
  static Storage Read(lua_State* L, int) { return L; }
  static Storage Pass(Storage s) { return s; }
  static std::string Name(const ClassRegistry&) { return ""; }
};

template <>
struct Param<LuaResults> {
  static constexpr bool kOut = false;
  static constexpr int kSlots = -1;
  static constexpr bool kOptional = true;
  using Storage = LuaResults;
  static bool Is(lua_State*, int) { return true; }
  static Storage Read(lua_State* L, int i) {
    Storage out;
    // Collects from this position to the top of the stack, which gives an empty list when there
    // are no arguments left.
    for (int top = lua_gettop(L); i <= top; ++i) out.push_back(LuaRef::FromStack(L, i));
    return out;
  }
  static Storage&& Pass(Storage& s) { return std::move(s); }
  static std::string Name(const ClassRegistry&) { return "..."; }
};
template <>
struct Param<const LuaResults&> : Param<LuaResults> {
  // Passed as an lvalue because the parameter is a const reference; the inherited version would
  // move.
  static Storage& Pass(Storage& s) { return s; }
};

// Offsets of each parameter's first Lua argument.
template <class... P>
struct Layout {
  static constexpr std::size_t kCount = sizeof...(P);
  // The extra element keeps the array from having zero length when there are no parameters.
  static constexpr int kSlots[kCount + 1] = {Param<P>::kSlots..., 0};
  static constexpr bool kOptional[kCount + 1] = {Param<P>::kOptional..., false};
  // Counts the Lua arguments before parameter i. For (int, int&, std::string) the slots are 1, 0,
  // 1 and the string's offset is 1, since the out parameter takes nothing.
  static constexpr int Offset(std::size_t i) {
    int off = 0;
    for (std::size_t k = 0; k < i; ++k) off += kSlots[k] > 0 ? kSlots[k] : 0;
    return off;
  }
  static constexpr bool kVariadic = ((Param<P>::kSlots < 0) || ... || false);
  static constexpr int kMax = kVariadic ? -1 : Offset(kCount);
  // Walks back from the end, dropping optional parameters until the first required one; those
  // without a Lua argument are stepped over. For (int, std::optional<int>, int&,
  // std::optional<int>) it starts at 3 and ends at 1. An optional before a required parameter
  // therefore still counts.
  static constexpr int Min() {
    int min = Offset(kCount);
    for (std::size_t k = kCount; k-- > 0;) {
      if (kSlots[k] == 0) continue;
      if (!kOptional[k]) break;
      min -= kSlots[k] > 0 ? kSlots[k] : 0;
    }
    return min;
  }
};

// A wrong argument: which one (counted from 1 after the receiver) and why.
struct ArgumentError {
  int number;
  std::string detail;
};
struct ArgumentCountError {
  int expected_min;
  int expected_max;
  int got;
};

// The error code for the exception being handled, as the script should see it.
int ParkCurrentException(lua_State* L, const Site& site) noexcept;

template <class T>
struct SlotFor {
  using Type = ResultSlot<T>;
};
template <>
struct SlotFor<void> {
  struct Type {};
};

// How a callable receives its receiver.
template <class T, class S>
decltype(auto) PassSelf(T* self, ObjectBox* box) {
  using B = Bare<S>;
  if constexpr (std::is_pointer_v<S>) {
    return static_cast<S>(self);
  } else if constexpr (IsSharedPtr<B>::value) {
    // Shares ownership with the box's owner but points at self, which may be at another address
    // after a cast to a base. A copy the callable keeps holds the same ownership.
    return B(box->owner, self);
  } else {
    return static_cast<S>(*self);
  }
}

// The bound function.
// T: the receiver's class (void for static functions and constructors).
// Self: how the callable takes it (void for member function pointers).
template <class T, class F, class Self, class R, class... P>
class Bound final : public Function {
 public:
  using L = Layout<P...>;
  static constexpr bool kHasSelf = !std::is_void_v<T>;
  static constexpr bool kMemberPointer = std::is_member_function_pointer_v<F>;
  static constexpr bool kAnyOut = (Param<P>::kOut || ... || false);

  Bound(F f, const ClassInfo* self_class) : f_(std::move(f)), self_class_(self_class) {
    min_args = L::Min();
    max_args = L::kMax;
  }

  bool Matches(lua_State* Ls, int base, int nargs) const override {
    // Cheap count test first; max_args of -1 means no upper limit.
    if (nargs < min_args || (max_args >= 0 && nargs > max_args)) return false;
    return MatchAll(Ls, base, nargs, std::index_sequence_for<P...>{});
  }

  std::string Signature([[maybe_unused]] const ClassRegistry& c) const override {
    std::string out = "(";
    [[maybe_unused]] bool first = true;
    (AppendName(out, first, Param<P>::Name(c)), ...);
    return out + ")";
  }

  // Names the declared return type alone; values from out parameters are not listed.
  std::string ResultName([[maybe_unused]] const ClassRegistry& c) const override { return TypeName<R>(c); }

  int Invoke(lua_State* Ls, ObjectBox* box, int base, int nargs, const Site& site) const noexcept override {
    using Result = decltype(MakeResult(Ls, nullptr, std::declval<ArgsTuple&>(), nullptr));
    // Declared outside the try block because it outlives the C++ phase. It must be trivially
    // destructible, as Push may leave this function by longjmp.
    typename SlotFor<Result>::Type slot;
    static_assert(std::is_trivially_destructible_v<decltype(slot)>);
    LuaEnv& env = LuaEnv::From(Ls);
    try {
      // Only the upper limit is tested here. A missing argument reaches its parameter's Read,
      // where a ValueError is reported with the argument's number.
      if (max_args >= 0 && nargs > max_args) throw ArgumentCountError{min_args, max_args, nargs};
      T* self = nullptr;
      // CastBox returns an untyped pointer, so the static_cast is valid only if self_class_
      // describes T itself.
      if constexpr (kHasSelf) self = static_cast<T*>(CastBox(*box, self_class_));
      ArgsTuple args = ReadAll(Ls, base, std::index_sequence_for<P...>{});
      if constexpr (std::is_void_v<Result>) {
        CallWith(self, box, args, std::index_sequence_for<P...>{});
      } else {
        // The result is stored while args still exists, since it may refer to them. Both args and
        // the temporary result are destroyed on leaving the try block.
        slot.Store(env, MakeResult(Ls, self, args, box));
      }
    } catch (...) {
      return ParkCurrentException(Ls, site);
    }
    if constexpr (std::is_void_v<Result>) {
      (void)slot;
      return 0;
    } else {
      // From here an error may be raised by longjmp, and only trivial locals and references
      // remain.
      return slot.Push(Ls, env);
    }
  }

 private:
  using ArgsTuple = std::tuple<typename Param<P>::Storage...>;

  static void AppendName(std::string& out, bool& first, std::string name) {
    if (name.empty()) return;
    if (!first) out += ", ";
    out += name;
    first = false;
  }

  template <std::size_t... I>
  static bool MatchAll([[maybe_unused]] lua_State* Ls, [[maybe_unused]] int base, [[maybe_unused]] int nargs,
                       std::index_sequence<I...>) {
    // Stops at the first parameter that does not match; the trailing true makes an empty parameter
    // list match.
    return (MatchOne<I, P>(Ls, base, nargs) && ... && true);
  }
  template <std::size_t I, class Q>
  static bool MatchOne(lua_State* Ls, int base, int nargs) {
    if constexpr (Param<Q>::kSlots == 0) {
      return true;
    } else {
      constexpr int off = L::Offset(I);
      // An argument left off is acceptable only for an optional parameter, and the stack is not
      // examined for it.
      if (off >= nargs) return Param<Q>::kOptional;
      return Param<Q>::Is(Ls, base + off);
    }
  }

  template <std::size_t... I>
  static ArgsTuple ReadAll([[maybe_unused]] lua_State* Ls, [[maybe_unused]] int base, std::index_sequence<I...>) {
    // The braces guarantee evaluation from left to right, so the first wrong argument is the one
    // reported.
    return ArgsTuple{ReadOne<I, P>(Ls, base)...};
  }
  template <std::size_t I, class Q>
  static typename Param<Q>::Storage ReadOne(lua_State* Ls, int base) {
    constexpr int off = L::Offset(I);
    try {
      return Param<Q>::Read(Ls, base + off);
    } catch (ValueError& e) {
      // Value readers do not know the position, so it is added here. It counts Lua arguments, not
      // C++ parameters: in (int&, std::string) the string is argument 1.
      throw ArgumentError{off + 1, std::move(e.detail)};
    }
  }

  template <std::size_t... I>
  decltype(auto) CallWith(T* self, ObjectBox* box, ArgsTuple& args, std::index_sequence<I...>) const {
    (void)box;
    (void)args;
    if constexpr (kMemberPointer) {
      return (self->*f_)(Param<P>::Pass(std::get<I>(args))...);
    } else if constexpr (kHasSelf) {
      return f_(PassSelf<T, Self>(self, box), Param<P>::Pass(std::get<I>(args))...);
    } else {
      (void)self;
      return f_(Param<P>::Pass(std::get<I>(args))...);
    }
  }

  // The lowered result: R's, or a tuple of R's and the out parameters'.
  template <std::size_t I>
  static auto OutPart(lua_State* Ls, ArgsTuple& args) {
    using Q = std::tuple_element_t<I, std::tuple<P...>>;
    if constexpr (Param<Q>::kOut) {
      using U = typename Param<Q>::U;
      return std::tuple<typename ResultTraits<U>::Type>(
          ResultTraits<U>::Make(Ls, std::move(std::get<I>(args)), nullptr));
    } else {
      // An empty tuple vanishes in tuple_cat, so only out parameters contribute results.
      return std::tuple<>();
    }
  }
  template <std::size_t... I>
  static auto Outs(lua_State* Ls, ArgsTuple& args, std::index_sequence<I...>) {
    return std::tuple_cat(OutPart<I>(Ls, args)...);
  }

  auto MakeResult(lua_State* Ls, T* self, ArgsTuple& args, ObjectBox* box) const {
    const std::shared_ptr<void>* owner = box ? &box->owner : nullptr;
    if constexpr (std::is_void_v<R>) {
      if constexpr (kAnyOut) {
        CallWith(self, box, args, std::index_sequence_for<P...>{});
        return Outs(Ls, args, std::index_sequence_for<P...>{});
      } else {
        CallWith(self, box, args, std::index_sequence_for<P...>{});
      }
    } else {
      // The call is a statement of its own because the out parameters hold their values only once
      // it has finished; inside the tuple_cat expression the order of evaluation would not be
      // fixed.
      auto result = ResultTraits<R>::Make(Ls, CallWith(self, box, args, std::index_sequence_for<P...>{}), owner);
      if constexpr (kAnyOut) {
        // The return value comes first, then the out parameters in declaration order: bool f(int,
        // int&) gives Lua a boolean followed by an integer.
        return std::tuple_cat(std::make_tuple(std::move(result)), Outs(Ls, args, std::index_sequence_for<P...>{}));
      } else {
        return result;
      }
    }
  }

  F f_;
  const ClassInfo* self_class_;
};

// Unpacks a TypeList into the separate parameter types that Bound expects.
template <class T, class F, class Self, class R, class List>
struct BoundFor;
template <class T, class F, class Self, class R, class... P>
struct BoundFor<T, F, Self, R, TypeList<P...>> {
  using Type = Bound<T, F, Self, R, P...>;
};

template <class List>
struct SplitFirst;
template <class First, class... Rest>
struct SplitFirst<TypeList<First, Rest...>> {
  using Head = First;
  using Tail = TypeList<Rest...>;
};

// A method of T: a member function pointer of T or a base, or a callable
// whose first parameter is the receiver (T&, const T&, T*, std::shared_ptr<T>).
template <class T, class F>
std::unique_ptr<Function> MakeMethod(F f, const ClassInfo* cls) {
  using Tr = CallableTraits<F>;
  if constexpr (Tr::kMember) {
    // Inherited methods are allowed, as a T* converts to the base that declares them.
    static_assert(std::is_base_of_v<typename Tr::Class, T>, "the method belongs to another class");
    return std::make_unique<typename BoundFor<T, F, void, typename Tr::Result, typename Tr::Params>::Type>(std::move(f),
                                                                                                           cls);
  } else {
    static_assert(Tr::Params::kSize >= 1, "a method needs a receiver parameter");
    using S = typename SplitFirst<typename Tr::Params>::Head;
    using Rest = typename SplitFirst<typename Tr::Params>::Tail;
    // The receiver is split off from the parameter list, so it is neither counted nor numbered
    // among the Lua arguments.
    return std::make_unique<typename BoundFor<T, F, S, typename Tr::Result, Rest>::Type>(std::move(f), cls);
  }
}

// A function without a receiver.
template <class F>
std::unique_ptr<Function> MakeStatic(F f) {
  using Tr = CallableTraits<F>;
  static_assert(!Tr::kMember, "use Method for member functions");
  // With void as the receiver's class, Bound compiles out the cast that would use the class
  // pointer, so null is enough here.
  return std::make_unique<typename BoundFor<void, F, void, typename Tr::Result, typename Tr::Params>::Type>(
      std::move(f), nullptr);
}

}  // namespace binding::detail
