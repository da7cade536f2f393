// The proof of the binding's call safety (call_safety.h): the Nth allocation
// of the Lua heap fails, and every one after it until the scenario ends, for
// every N across calls both ways, callbacks, errors and finalizers. Nothing
// may crash, leak or skip a C++ destructor (run under ASan: its leak check
// covers what this test cannot count).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "binding/binding.h"
#include "binding/lua_thread.h"

namespace binding::test {
namespace {

// Counts live instances: a skipped destructor leaves one behind.
struct Tracked {
  static int live;
  explicit Tracked(int v) : value(v) { ++live; }
  Tracked(const Tracked& other) : value(other.value) { ++live; }
  ~Tracked() { --live; }
  int value;
};
int Tracked::live = 0;

class FailingAllocator : public LuaAllocator {
 public:
  // Fails the nth allocation from now and every later one; 0: none.
  void FailFrom(long n) {
    countdown_ = n;
    failed_ = false;
  }
  bool Failed() const { return failed_; }

 protected:
  bool MayGrow(std::size_t growth) noexcept override {
    if (failed_) return false;
    if (countdown_ > 0 && --countdown_ == 0) {
      failed_ = true;
      return false;
    }
    return LuaAllocator::MayGrow(growth);
  }

 private:
  long countdown_ = 0;
  bool failed_ = false;
};

void Register(const std::shared_ptr<LuaEnv>& env) {
  Namespace(env)
      .Class<Tracked>("Tracked")
      .Constructor<int>()
      .Field("value", &Tracked::value)
      .Method("Add", [](Tracked& t, int n) { t.value += n; })
      .Method("Fail", [](Tracked&) -> int { throw std::runtime_error("a C++ failure"); })
      .Method("Twice", [](Tracked& t, std::function<double(double)> f) { return f(t.value) + f(t.value); })
      .Method("Copy", [](Tracked& t) { return Tracked(t); })
      .Method("Label", [](Tracked& t, std::string text) { return text + std::to_string(t.value); });
  Namespace(env).Function("Native", [](int n) { return std::make_shared<Tracked>(n); });
}

constexpr const char* kScript = R"(
  local kept = {}
  for i = 1, 3 do
    local t = Tracked(i)
    t:Add(i)
    assert(not pcall(t.Fail, t))
    local r = t:Twice(function(x) return x * 2 end)
    kept[#kept + 1] = t:Copy()
    kept[#kept + 1] = Native(i)
    kept[#kept + 1] = t:Label(string.rep('x', 100 * i))
    setmetatable({}, {__gc = function() kept[#kept + 1] = Tracked(r) end})
  end
  collectgarbage()
  return function() local t = Tracked(1) coroutine.yield(t, kept) return t:Label('done') end,
         function(n) return Tracked(n), kept end
)";

// Everything the scenario does, C++ into Lua and back; throws LuaError when
// the heap fails.
void Scenario(const std::shared_ptr<LuaEnv>& env) {
  LuaResults results = env->DoString(kScript, "=sweep");
  LuaThread thread(results.at(0).As<LuaFunction>());
  LuaFunction make = results.at(1).As<LuaFunction>();
  LuaResults values;
  thread.Resume(values);
  thread.Resume(values);
  LuaTable table = LuaTable::Create(env);
  table.Set("tracked", std::make_shared<Tracked>(7));
  table.Set("name", std::string(200, 'n'));
  make.Call(3);
  env->Globals().Set("kept", table);
  env->DoString("local t = kept.tracked t:Add(1) return t.value .. kept.name");
  env->Tick();
}

TEST(AllocationSweepTest, EveryAllocationFailingLeavesNothingBehind) {
  long failures = 0;
  for (long n = 1;; ++n) {
    auto allocator = std::make_shared<FailingAllocator>();
    LuaEnvOptions options;
    options.allocator = allocator;
    {
      auto env = LuaEnv::Create(options);
      Register(env);
      allocator->FailFrom(n);
      try {
        Scenario(env);
      } catch (const LuaError& e) {
        EXPECT_TRUE(allocator->Failed()) << "N=" << n << ": " << e.what();
        EXPECT_THAT(e.Message(), ::testing::HasSubstr("not enough memory")) << "N=" << n;
      }
      const bool failed = allocator->Failed();
      allocator->FailFrom(0);
      env->Close();
      EXPECT_EQ(Tracked::live, 0) << "N=" << n << ": a C++ object outlived its environment";
      if (!failed) break;  // the scenario ran to its end: every allocation was tried
      ++failures;
    }
    EXPECT_EQ(allocator->BytesInUse(), 0u) << "N=" << n;
    if (HasFailure()) break;
  }
  EXPECT_GT(failures, 100);
}

}  // namespace
}  // namespace binding::test
