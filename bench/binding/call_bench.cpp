// Cost of crossing the binding layer, each measured against hand-written
// Lua C API code doing the same work in the same run:
//   - obj:Add(x) from Lua on a bound method vs a lua_CFunction using
//     luaL_checkudata (classes without and with fields: a class with fields
//     needs a function __index, one without keeps the plain method table);
//   - a C++ -> Lua call through LuaFunction vs a raw lua_pcall.
// Prints a RATIO line for each at the end.

#include <benchmark/benchmark.h>

#include <memory>

#include "binding/binding.h"
#include "ratio_reporter.h"

namespace {

// Serves both sides of the comparison: the raw userdata holds one, and the binding registers the
// same type, so the work inside Add is identical. Its destructor is trivial, which is why the
// hand-written metatable can do without a __gc entry.
struct Accumulator {
  double total = 0;
  void Add(double x) { total += x; }
};

// Add does the same work as in Accumulator; x is there so that the class has a field to bind, and
// no benchmark reads it.
struct Point {
  double x = 0;
  double total = 0;
  void Add(double v) { total += v; }
};

// Has to equal the literal 1000 in kLoop, since RunLoop multiplies by it to report calls per
// second.
constexpr int kCallsPerRun = 1000;
constexpr const char* kLoop = R"(
  return function(obj)
    for i = 1, 1000 do obj:Add(1.5) end
  end)";

// The hand-written baseline.
int RawAdd(lua_State* L) {
  // Raises a Lua error unless argument 1 is a userdata carrying this metatable, so the name has to
  // match the one in RawNew and RegisterRaw.
  auto* acc = static_cast<Accumulator*>(luaL_checkudata(L, 1, "RawAccumulator"));
  acc->Add(luaL_checknumber(L, 2));
  return 0;
}

int RawNew(lua_State* L) {
  new (lua_newuserdata(L, sizeof(Accumulator))) Accumulator();
  luaL_setmetatable(L, "RawAccumulator");
  return 1;
}

// Builds the metatable with a separate method table on top of it. The first lua_setfield puts Add
// into the method table, the second pops that table into the metatable's __index, and the
// metatable left over is popped last.
void RegisterRaw(lua_State* L) {
  luaL_newmetatable(L, "RawAccumulator");
  lua_newtable(L);
  lua_pushcfunction(L, RawAdd);
  lua_setfield(L, -2, "Add");
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
  lua_register(L, "RawAccumulator", RawNew);
}

struct Fixture {
  // Both registrations come before the scripts that construct objects, because those look the
  // class names up as globals. As env is declared first, it is destroyed after the handles.
  Fixture() : env(binding::LuaEnv::Create()) {
    RegisterRaw(env->State());
    binding::Namespace(env).Class<Accumulator>("Accumulator").Constructor<>().Method("Add", &Accumulator::Add);
    binding::Namespace(env).Class<Point>("Point").Constructor<>().Field("x", &Point::x).Method("Add", &Point::Add);
    loop = binding::LuaFunction(env->DoString(kLoop).at(0));
    raw_object = env->DoString("return RawAccumulator()").at(0);
    bound_object = env->DoString("return Accumulator()").at(0);
    fields_object = env->DoString("return Point()").at(0);
    // Adds one despite its name, so each result differs from its argument.
    identity = binding::LuaFunction(env->DoString("return function(x) return x + 1 end").at(0));
  }
  std::shared_ptr<binding::LuaEnv> env;
  binding::LuaFunction loop;
  binding::LuaRef raw_object, bound_object, fields_object;
  binding::LuaFunction identity;
};

// Built on the first call and then shared. The benchmarks call it before their timed loops, which
// keeps the set-up out of the figures.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void RunLoop(benchmark::State& state, const binding::LuaRef& object) {
  Fixture& f = Shared();
  // One iteration enters Lua once and makes 1000 method calls, so the cost of entering is spread
  // thin and is alike for all three objects.
  for (auto _ : state) f.loop.Call(object);
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_MethodRaw(benchmark::State& state) { RunLoop(state, Shared().raw_object); }
void BM_MethodBound(benchmark::State& state) { RunLoop(state, Shared().bound_object); }
void BM_MethodBoundWithFields(benchmark::State& state) { RunLoop(state, Shared().fields_object); }

void BM_CallRawPcall(benchmark::State& state) {
  Fixture& f = Shared();
  lua_State* L = f.env->State();
  f.identity.Push(L);
  // Pops the function and anchors it in the registry, so the loop fetches it by integer key; the
  // reference is released after the loop.
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  double x = 0;
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, x);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) state.SkipWithError("pcall failed");
    // Each result is the next argument (0, 1, 2, ...), as in the two bound variants, so the calls
    // form a chain.
    x = lua_tonumber(L, -1);
    lua_pop(L, 1);
  }
  benchmark::DoNotOptimize(x);
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

void BM_CallInvoke(benchmark::State& state) {
  Fixture& f = Shared();
  double x = 0;
  for (auto _ : state) x = f.identity.Invoke<double>(x);
  benchmark::DoNotOptimize(x);
}

void BM_CallResultsList(benchmark::State& state) {
  Fixture& f = Shared();
  double x = 0;
  for (auto _ : state) x = f.identity.Call(x).at(0).As<double>();
  benchmark::DoNotOptimize(x);
}

BENCHMARK(BM_MethodRaw);
BENCHMARK(BM_MethodBound);
BENCHMARK(BM_MethodBoundWithFields);
BENCHMARK(BM_CallRawPcall);
BENCHMARK(BM_CallInvoke);
BENCHMARK(BM_CallResultsList);

}  // namespace

int main(int argc, char** argv) {
  return orv::bench::RunBenchmarks(
      argc, argv, {.clock = orv::bench::RatioReporter::Clock::Cpu}, [](const orv::bench::RatioReporter& reporter) {
        reporter.PrintRatio("method call, bound / raw", "BM_MethodBound", "BM_MethodRaw", "<= 1.5x");
        reporter.PrintRatio("method call with fields, bound / raw", "BM_MethodBoundWithFields", "BM_MethodRaw",
                            "<= 1.5x");
        reporter.PrintRatio("C++ -> Lua Invoke<double>, bound / raw", "BM_CallInvoke", "BM_CallRawPcall", "<= 1.3x");
        reporter.PrintRatio("C++ -> Lua Call (results list), bound / raw", "BM_CallResultsList", "BM_CallRawPcall");
      });
}
