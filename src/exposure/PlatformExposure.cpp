// The Android plug-in calls and their iOS counterpart.
//
// CallAndroidStaticMethod takes its Java arguments as a Lua sequence. Each
// element's Lua type picks the Java type: a string is a String, a boolean a
// boolean, a number with an integral value an int, any other number a double.
// Other Java types (byte[], long, float, a null Object) are given as
// CallAndroid.JavaValue objects: JavaValue.Bytes(s), .Long(n), .Float(x),
// .Double(x), .Null(). The typed form CallAndroidStaticMethod<T> is one
// function per result type: CallAndroidStaticMethodBool, ...Int, ...Long,
// ...Float, ...Double, ...String and ...Bytes (the last two give nil for a
// Java null).

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binding/lua_error.h"
#include "binding/namespace.h"
#include "exposure/Exposure.h"
#include "exposure/NamedOperation.h"
#include "platform/CallAndroid.h"
#include "platform/CalliOS.h"

namespace exposure {
namespace {

using orv::java::JavaClass;
using orv::java::JavaValue;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kCallAndroid = "CallAndroid";

// Words for the refusal message only. Strings, booleans and numbers are converted before this is
// reached, so they have no case here; light userdata, for one, ends in the default.
std::string TypeName(const binding::LuaRef& value) {
  switch (value.Type()) {
    case LUA_TNIL: return "nil";
    case LUA_TTABLE: return "a table";
    case LUA_TFUNCTION: return "a function";
    case LUA_TUSERDATA: return "an object that is not a CallAndroid.JavaValue";
    case LUA_TTHREAD: return "a coroutine";
    default: return "a value of another type";
  }
}

// Turns one element of the argument table into a Java value, or raises an error that names the
// call and the element's position, counted from 1. The text says argument #2 because the table
// follows the method name. For CallAndroidStaticMethodInt("f", {1, {}}) the error ends in
// "(element 2: a table cannot be passed to Java)".
JavaValue ToJavaValue(const binding::LuaRef& value, std::string_view operation, lua_Integer position) {
  // Declared to return a JavaValue so that cases can write "return fail(...)", though it always
  // throws.
  auto fail = [&](const std::string& why) -> JavaValue {
    throw binding::ScriptError("bad argument #2 to '" + std::string(operation) + "' (element " +
                               std::to_string(position) + ": " + why + ")");
  };
  switch (value.Type()) {
    // The switch looks at the actual Lua type, so the string "12" stays a String and is not read
    // as a number.
    case LUA_TSTRING: return value.As<std::string>();
    case LUA_TBOOLEAN: return value.As<bool>();
    case LUA_TNUMBER: {
      // Lua integers and floats are both read as double, so 3 and 3.0 alike become the int 3,
      // while 2.5 stays a double. A script that needs the double 3.0 has to pass
      // JavaValue.Double(3).
      const double number = value.As<double>();
      // Infinity equals its own floor, so without the isfinite test it would count as integral and
      // be refused by the range check below. With it, infinities and NaN go to Java as doubles.
      if (!std::isfinite(number) || std::floor(number) != number) return number;
      // Both limits are included: 2147483647 passes and 2147483648 is refused. The check must come
      // before the cast, because converting a double outside the int range is undefined behaviour
      // in C++.
      if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
        return fail("the number does not fit a Java int; pass CallAndroid.JavaValue.Long(n)");
      return static_cast<std::int32_t>(number);
    }
    case LUA_TUSERDATA:
      // An object of the right type may still hold a null pointer. It is not dereferenced but
      // falls through to the same refusal as any foreign object.
      if (value.Is<std::shared_ptr<JavaValue>>()) {
        if (auto typed = value.As<std::shared_ptr<JavaValue>>()) return *typed;
      }
      [[fallthrough]];
    default:
      return fail(TypeName(value) + " cannot be passed to Java" +
                  (value.IsNil() ? "; pass CallAndroid.JavaValue.Null() for a Java null" : ""));
  }
}

// Converts the whole table before anything is called, so one bad element stops the call before
// Java is reached. No table means no arguments. A hole is not skipped: in {1, nil, 3}, if Lua
// reports length 3, element 2 is refused with the hint to use JavaValue.Null().
std::vector<JavaValue> ToJavaValues(const std::optional<binding::LuaTable>& args, std::string_view operation) {
  std::vector<JavaValue> values;
  if (!args) return values;
  const lua_Integer count = args->Length();
  values.reserve(static_cast<std::size_t>(count));
  for (lua_Integer k = 1; k <= count; ++k)
    values.push_back(ToJavaValue(args->GetAt(k).value_or(binding::LuaRef()), operation, k));
  return values;
}

// Binds one script function per result type R. The lambda keeps the name as a string_view and uses
// it at every later call, so the name must outlive the environment; the callers pass string
// literals.
template <class R>
void AddStaticMethodCall(binding::StaticClassBuilder& cls, std::string_view name) {
  cls.Function(name, [name](std::string methodName, std::optional<binding::LuaTable> obj) {
    // Done outside CallNamed because ToJavaValue's errors already name the function.
    const std::vector<JavaValue> values = ToJavaValues(obj, name);
    return CallNamed(kCallAndroid, name, [&]() -> R {
      // The void form uses the overload without a template argument, and the script gets no
      // result.
      if constexpr (std::is_void_v<R>) {
        CallAndroid::CallAndroidStaticMethod(methodName, values);
      } else {
        return CallAndroid::CallAndroidStaticMethod<R>(methodName, values);
      }
    });
  });
}

// Takes the environment and not the global namespace, because these classes belong inside the
// "CallAndroid" table.
void RegisterJavaTypes(const std::shared_ptr<binding::LuaEnv>& env) {
  binding::Namespace inside(env, kCallAndroid);
  inside.Class<JavaClass>("JavaClass").Property("Name", [](const JavaClass& c) { return c.name(); });
  // There is no constructor, so scripts make values only through these functions, each of which
  // fixes the C++ type and with it the Java type. Bytes copies the string by its length, so zero
  // bytes are kept. Float narrows Lua's double and may lose digits.
  inside.Class<JavaValue>("JavaValue")
      .StaticFunction("Bytes", [](std::string_view s) { return JavaValue(Bytes(s.begin(), s.end())); })
      .StaticFunction("Long", [](std::int64_t n) { return JavaValue(n); })
      .StaticFunction("Float", [](double x) { return JavaValue(static_cast<float>(x)); })
      .StaticFunction("Double", [](double x) { return JavaValue(x); })
      .StaticFunction("Null", [] { return JavaValue(nullptr); });
}

// Binds the calls themselves. Those written out below repeat their own name to CallNamed, and the
// two spellings must agree or the error text loses its class name.
void RegisterCallAndroid(const binding::Namespace& ns) {
  auto android = ns.StaticClass(kCallAndroid);
  android.Property("CallAndroidJavaClassName", [] { return std::string(CallAndroid::CallAndroidJavaClassName); })
      .Property("Jc", []() -> const JavaClass& {
        // Both lambdas spell out the reference result. Left to deduction they would return by
        // value, and CallNamed would pass on a copy of the class object.
        return CallNamed(kCallAndroid, "Jc", []() -> const JavaClass& { return CallAndroid::Jc(); });
      });
  // The suffix tells scripts which result type the call asks Java for, so it must agree with the
  // template argument. The last two use optional because their Java results may be null.
  AddStaticMethodCall<void>(android, "CallAndroidStaticMethod");
  AddStaticMethodCall<bool>(android, "CallAndroidStaticMethodBool");
  AddStaticMethodCall<std::int32_t>(android, "CallAndroidStaticMethodInt");
  AddStaticMethodCall<std::int64_t>(android, "CallAndroidStaticMethodLong");
  AddStaticMethodCall<float>(android, "CallAndroidStaticMethodFloat");
  AddStaticMethodCall<double>(android, "CallAndroidStaticMethodDouble");
  AddStaticMethodCall<std::optional<std::string>>(android, "CallAndroidStaticMethodString");
  AddStaticMethodCall<std::optional<Bytes>>(android, "CallAndroidStaticMethodBytes");
  android
      .Function("GetBytesFromAssets",
                [](std::string inAssetsPath) {
                  // An error text "GetBytesFromAssets: x" reaches the script as
                  // "CallAndroid.GetBytesFromAssets: x". Capturing by reference is enough, since
                  // the body runs before CallNamed returns.
                  return CallNamed(kCallAndroid, "GetBytesFromAssets",
                                   [&] { return CallAndroid::GetBytesFromAssets(inAssetsPath); });
                })
      .Function("LaunchGooglePlay",
                [] { CallNamed(kCallAndroid, "LaunchGooglePlay", [] { CallAndroid::LaunchGooglePlay(); }); })
      .Function("LaunchAppStore",
                [](std::string appPackageName, std::string appStorePackageName) {
                  CallNamed(kCallAndroid, "LaunchAppStore",
                            [&] { CallAndroid::LaunchAppStore(appPackageName, appStorePackageName); });
                })
      .Function("GetAndroidVersionCode",
                [] {
                  return CallNamed(kCallAndroid, "GetAndroidVersionCode",
                                   [] { return CallAndroid::GetAndroidVersionCode(); });
                })
      .Function("GetAndroidVersionName", [] {
        return CallNamed(kCallAndroid, "GetAndroidVersionName", [] { return CallAndroid::GetAndroidVersionName(); });
      });
}

// These calls are not wrapped in CallNamed, so their errors get the binding's usual prefix.
void RegisterCalliOS(const binding::Namespace& ns) {
  ns.StaticClass("CalliOS")
      .Function("GetiOSBuildCode", [] { return CalliOS::GetiOSBuildCode(); })
      .Function("GetOSVersion", [] { return CalliOS::GetOSVersion(); });
}

}  // namespace

// Two of the steps work on the global namespace; RegisterJavaTypes opens its own inside the
// environment.
void RegisterPlatform(const Env& env) {
  binding::Namespace globals(env);
  RegisterCallAndroid(globals);
  RegisterJavaTypes(env);
  RegisterCalliOS(globals);
}

}  // namespace exposure
