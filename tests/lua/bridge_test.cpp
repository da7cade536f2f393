/*
 * Checks how engine events travel into Lua through three components. UILuaBridge loads a script by
 * path and binds its table, or the one its "new" returns; LuaBehaviour is given a ready table and
 * forwards frame calls by flag; LuaLooper calls global functions. Scripts note what they receive
 * in the global list `calls`, and the tests drive the player frame by frame and compare that list,
 * order included. Much of it turns on when a function is looked up: at wake-up, link or preload,
 * or anew for each call. Scripts are added before the host starts, and the host runs before
 * anything is linked.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "binding/lua_error.h"
#include "engine/camera.h"
#include "engine/destroy.h"
#include "engine/game_object.h"
#include "engine/time.h"
#include "lua/LuaBehaviour.h"
#include "lua/LuaLooper.h"
#include "lua/UILuaBridge.h"
#include "lua_host_fixture.h"

namespace {

using engine::GameObject;
using orv::test::LuaHostTest;
using Strings = std::vector<std::string>;

// Notes every call it receives into the global `calls`, with its arguments.
// The lower-case near misses of the protocol's names must never be called.
constexpr std::string_view kRecorderScript = R"(
calls = calls or {}
local function note(s) calls[#calls + 1] = s end
local T = {}
T.__index = T
function T.new(bridge, injections)
  local names = {}
  for k, v in pairs(injections) do names[#names + 1] = k .. "=" .. v.name end
  table.sort(names)
  note("new " .. bridge.gameObject.name .. " {" .. table.concat(names, ",") .. "}")
  return setmetatable({ tag = "instance" }, T)
end
function T:Awake() note("Awake " .. self.tag) end
function T:Start() note("Start " .. self.tag) end
function T:Update() note("Update " .. self.tag) end
function T:LateUpdate() note("LateUpdate " .. self.tag) end
function T:FixedUpdate() note("FixedUpdate " .. self.tag) end
function T:OnApplicationFocus(focus) note("OnApplicationFocus " .. tostring(focus)) end
function T:OnApplicationPause(paused) note("OnApplicationPause " .. tostring(paused)) end
function T:OnApplicationQuit() note("OnApplicationQuit " .. self.tag) end
function T:OnDestroy() note("OnDestroy " .. self.tag) end
function T:awake() note("awake") end
function T:update() note("update") end
function T:onDestroy() note("onDestroy") end
function T:onApplicationQuit() note("onApplicationQuit") end
return T
)";

class BridgeTest : public LuaHostTest {
 protected:
  // A bridge whose scene fields are set before it wakes, as a scene sets them.
  std::shared_ptr<UILuaBridge> AddBridge(const std::string& objectName, const std::string& luaPath,
                                         std::vector<Injection> injections = {}) {
    auto go = GameObject::Create(objectName);
    // An inactive object does not wake its components. Added to an active one, the bridge would
    // wake at once, with an empty path and no injections.
    go->SetActive(false);
    auto bridge = go->AddComponent<UILuaBridge>();
    bridge->luaPath = luaPath;
    bridge->injections = std::move(injections);
    // Wakes the bridge, which loads the script and calls its Awake before this line returns, so
    // callers can check the record right away.
    go->SetActive(true);
    return bridge;
  }
  // Puts a new table in the global. The recorder looks `calls` up at each note, so later notes
  // land in the new table.
  void ClearCalls() { Run("calls = {}"); }
};

TEST_F(BridgeTest, UILuaBridgeForwardsEveryEngineCallByItsExactName) {
  AddScript("Lua/BilliardsGameLogic/ui/Recorder.lua", std::string(kRecorderScript));
  StartHost();
  auto target = GameObject::Create("Target");
  auto other = GameObject::Create("Other");
  // The name "target" is given twice to show that the later injection wins: it ends up as Other.
  // The script sorts the names, since pairs has no fixed order.
  auto bridge = AddBridge("Panel", "ui.Recorder", {{"target", target}, {"second", other}, {"target", other}});
  // "new" runs first and gets the bridge and the injections. Awake then runs on the instance it
  // returned, as the tag shows.
  EXPECT_EQ(Calls(), (Strings{"new Panel {second=Other,target=Other}", "Awake instance"}));

  ClearCalls();
  player_.RunFrame();
  EXPECT_EQ(Calls(), (Strings{"Start instance", "FixedUpdate instance", "Update instance", "LateUpdate instance"}));

  ClearCalls();
  // Focus and pause events arrive as they are sent, without waiting for a frame, so they come
  // before the FixedUpdate of the next frame in the record.
  player_.SendApplicationFocus(false);
  player_.SendApplicationPause(true);
  player_.SendApplicationPause(false);
  player_.SendApplicationFocus(true);
  // Destroy only marks the object: the next frame still runs its updates in full, and OnDestroy
  // follows LateUpdate.
  engine::Destroy(bridge->gameObject());
  player_.RunFrame();
  EXPECT_EQ(Calls(), (Strings{"OnApplicationFocus false", "OnApplicationPause true", "OnApplicationPause false",
                              "OnApplicationFocus true", "FixedUpdate instance", "Update instance",
                              "LateUpdate instance", "OnDestroy instance"}));
  EXPECT_FALSE(bridge->BoundTable());
}

// Quitting sends the quit event first and then tears the objects down, so the script still has its
// table in OnApplicationQuit.
TEST_F(BridgeTest, QuitReachesTheBoundTable) {
  AddScript("Lua/BilliardsGameLogic/ui/Recorder.lua", std::string(kRecorderScript));
  StartHost();
  // The path may be written with slashes as well as dots; both forms lead to the same script.
  AddBridge("Panel", "ui/Recorder");
  ClearCalls();
  player_.Quit();
  EXPECT_EQ(Calls(), (Strings{"OnApplicationQuit instance", "OnDestroy instance"}));
}

// When the script's table has no "new", that table serves as the instance and is passed as self.
// Only the first value the script returns counts.
TEST_F(BridgeTest, WithoutNewTheScriptTableItselfIsBound) {
  AddScript("Lua/LuaPart/plain.lua", R"(
    calls = {}
    local t = { tag = "plain" }
    function t:Awake() calls[#calls + 1] = "Awake " .. self.tag end
    return t, "ignored second result")");
  StartHost();
  auto bridge = AddBridge("Plain", "plain");
  EXPECT_EQ(Calls(), Strings{"Awake plain"});
  ASSERT_TRUE(bridge->BoundTable());
  EXPECT_EQ(bridge->BoundTable()->Get("tag")->As<std::string>(), "plain");
}

// Start adds an Update to the table after the bridge has woken, which is too late for the frame
// calls. A lookup on each frame would put "added later" into the record.
TEST_F(BridgeTest, FrameFunctionsAreFetchedOnceAtWakeUp) {
  AddScript("Lua/LuaPart/late.lua", R"(
    calls = {}
    local t = {}
    function t:Start() function t:Update() calls[#calls + 1] = "added later" end end
    function t:LateUpdate() calls[#calls + 1] = "LateUpdate" end
    return t)");
  StartHost();
  AddBridge("Late", "late");
  player_.RunFrames(2);
  EXPECT_EQ(Calls(), (Strings{"LateUpdate", "LateUpdate"}));
}

TEST_F(BridgeTest, TheEntryLinkedLaterGetsAppEventsButNoWakeStartOrFrames) {
  AddScript("Lua/BilliardsGameLogic/vanto/VantoScene.lua", std::string(kRecorderScript));
  StartHost();
  // The object is active, so its bridge wakes as soon as it is added and, having no path, binds
  // nothing. LoadLuaEntry later links the entry script into this bridge.
  auto camera = GameObject::Create("Main Camera");
  camera->SetTag("MainCamera");
  camera->AddComponent<engine::Camera>();
  camera->AddComponent<UILuaBridge>();
  // The bridge woke and started long before the entry is linked into it.
  player_.RunFrame();
  lua_->LoadLuaEntry();
  // Linking calls "new" and nothing else. The name in the record shows that the camera's bridge
  // was the one used, and the empty braces that it had no injections.
  EXPECT_EQ(Calls(), Strings{"new Main Camera {}"});
  ClearCalls();
  // These frames leave no trace, because the frame functions are fetched at wake-up, when no table
  // was bound yet. App events and OnDestroy do reach the table linked later.
  player_.RunFrames(2);
  player_.SendApplicationFocus(true);
  player_.SendApplicationPause(true);
  player_.Quit();
  EXPECT_EQ(Calls(), (Strings{"OnApplicationFocus true", "OnApplicationPause true", "OnApplicationQuit instance",
                              "OnDestroy instance"}));
}

// Linking again swaps the bound table but not the functions already fetched. The first script's
// Update is therefore called with the second table as self, giving "first Update with second".
TEST_F(BridgeTest, ASecondLinkKeepsTheFirstScriptsFrameFunctionsWithTheNewTable) {
  AddScript("Lua/LuaPart/first.lua", R"(
    calls = {}
    local t = { tag = "first" }
    function t.Update(self) calls[#calls + 1] = "first Update with " .. self.tag end
    return t)");
  AddScript("Lua/LuaPart/second.lua", R"(
    local t = { tag = "second" }
    function t.Update(self) calls[#calls + 1] = "second Update" end
    return t)");
  StartHost();
  auto bridge = AddBridge("Twice", "first");
  bridge->LinkToLua("second");
  player_.RunFrame();
  EXPECT_EQ(Calls(), Strings{"first Update with second"});
}

// The empty path is tried twice, at wake-up and by a direct call. Neither may raise an error, and
// the events that follow must pass quietly over the missing table.
TEST_F(BridgeTest, AnEmptyLuaPathLinksNothingAndEveryCallFindsNoTable) {
  StartHost();
  auto bridge = AddBridge("Empty", "");
  bridge->LinkToLua("");
  player_.RunFrame();
  player_.SendApplicationFocus(true);
  player_.Quit();
  EXPECT_FALSE(bridge->BoundTable());
  EXPECT_EQ(engine::Player::UnhandledExceptionCount(), 0u);
}

TEST_F(BridgeTest, LinkToLuaFailsClearlyOnWhatItCannotBind) {
  AddScript("Lua/LuaPart/number.lua", "return 42");
  AddScript("Lua/LuaPart/nothing.lua", "local x = 1");
  AddScript("Lua/LuaPart/emptynew.lua", "return { new = function() end }");
  AddScript("Lua/LuaPart/stringnew.lua", "return { new = function() return 'not a table' end }");
  StartHost();
  // Starts with an empty path, so that the calls in the loop are the first to link anything.
  auto bridge = AddBridge("Host", "");

  struct Case {
    std::string path;
    std::string error;  // empty: no error
  };
  // Returning nothing is accepted, but returning a number is an error. Likewise a "new" without a
  // result is an error, while one that returns a string is let through and binds no table.
  const std::vector<Case> cases = {
      {"number", "LinkToLua luaPath[number]: the script returned a number, not a table"},
      {"emptynew", "LinkToLua luaPath[emptynew]: the script's \"new\" returned no value"},
      {"missing", "DoFile cannot read script file [missing]"},
      {"nothing", ""},
      {"stringnew", ""},
  };
  for (const auto& c : cases) {
    try {
      bridge->LinkToLua(c.path);
      // Reached only when the link raised nothing, so a case that expects an error fails here.
      EXPECT_EQ(c.error, "") << c.path;
    } catch (const std::exception& e) {
      // A missing script goes on to say where it was looked for.
      EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error) << c.path;
    }
  }
  // A "new" that returns something other than a table binds nothing.
  EXPECT_FALSE(bridge->BoundTable());
}

// An error in a script function must not break the frame: it is counted as an unhandled exception
// and logged with the place in the script and the engine call that led to it.
TEST_F(BridgeTest, AFailingScriptFunctionIsReportedWithItsEngineCall) {
  AddScript("Lua/LuaPart/failing.lua", R"(
    local t = {}
    function t:Start() error("start failed") end
    return t)");
  StartHost();
  // Must exist before the frame runs, or the logged error would be missed.
  orv::test::LogCapture log;
  AddBridge("Failing", "failing");
  player_.RunFrame();
  EXPECT_EQ(engine::Player::UnhandledExceptionCount(), 1u);
  // Stops the test if the log is empty, because the checks below read its first entry.
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_NE(log.Errors()[0].find("failing:3: start failed"), std::string::npos) << log.Errors()[0];
  EXPECT_NE(log.Errors()[0].find("(in Start of UILuaBridge on 'Failing')"), std::string::npos) << log.Errors()[0];
}

// Closes the Lua environment while all three kinds of component are still attached. Every event
// afterward must be dropped without calling into the closed state or raising an error.
TEST_F(BridgeTest, BridgesOfAClosedEnvironmentForwardNothing) {
  // The functions are also set as the globals Update and OnApplicationQuit, because the looper
  // looks for global functions and not for members of this table.
  AddScript("Lua/LuaPart/counting.lua", R"(
    local t = {}
    for _, name in ipairs({ "Start", "Update", "LateUpdate", "FixedUpdate", "OnApplicationFocus",
                            "OnApplicationPause", "OnApplicationQuit", "OnDestroy" }) do
      t[name] = function() end
    end
    Update = t.Update
    OnApplicationQuit = t.OnApplicationQuit
    return t)");
  StartHost();
  auto bridge = AddBridge("Old", "counting");
  auto behaviour = LuaBehaviour::Create(GameObject::Create("Behaviour"), *bridge->BoundTable());
  // Update goes through a preloaded function and LateUpdate, enabled below by its flag alone,
  // through a lookup by name, so both ways meet the closed environment.
  behaviour->PreloadLuaFunctionAndSetEnabled("Update");
  behaviour->enableCallLateUpdate = true;
  auto looper = GameObject::Create("Looper")->AddComponent<LuaLooper>();
  looper->LinkToLua(lua_->ENV());
  // One frame with everything working, so that Start is over and later frames test only the closed
  // state.
  player_.RunFrame();

  lua_->ENV()->Close();
  player_.RunFrames(2);
  player_.SendApplicationFocus(false);
  player_.SendApplicationPause(true);
  // A direct call on the closed environment gives an empty result rather than an exception.
  EXPECT_FALSE(behaviour->CallLuaFunction("Update", {}));
  player_.Quit();
  EXPECT_EQ(engine::Player::UnhandledExceptionCount(), 0u);
}

class LuaBehaviourTest : public LuaHostTest {
 protected:
  // The base class must be set up first, since the host is started from it. Recorder then builds
  // tables whose functions note their name, their tag and the behaviour's update flag, which also
  // proves that the behaviour arrives as the second argument.
  void SetUp() override {
    LuaHostTest::SetUp();
    StartHost();
    Run(R"(
      calls = {}
      function Recorder(tag)
        local t = { tag = tag }
        for _, name in ipairs({ "Awake", "Start", "Update", "LateUpdate", "FixedUpdate", "OnDestroy" }) do
          t[name] = function(self, behaviour)
            calls[#calls + 1] = name .. " " .. self.tag .. " " .. tostring(behaviour.enableCallUpdate)
          end
        end
        return t
      end)");
  }
  std::shared_ptr<LuaBehaviour> Create(const std::string& tableExpression) {
    return LuaBehaviour::Create(GameObject::Create("Holder"), Table(tableExpression));
  }
};

TEST_F(LuaBehaviourTest, CreateCallsAwakeAndFrameCallsWaitForTheirFlags) {
  auto behaviour = Create("Recorder('b')");
  // Awake runs inside Create, before the caller can set any flag, so it sees the update flag as
  // false.
  EXPECT_EQ(Calls(), Strings{"Awake b false"});
  player_.RunFrame();
  EXPECT_EQ(Calls(), (Strings{"Awake b false", "Start b false"}));

  Run("calls = {}");
  behaviour->enableCallUpdate = true;
  behaviour->enableCallFixedUpdate = true;
  player_.RunFrame();
  // LateUpdate is missing because its flag is still off, and Start because it already ran in the
  // frame before.
  EXPECT_EQ(Calls(), (Strings{"FixedUpdate b true", "Update b true"}));

  Run("calls = {}");
  behaviour->enableCallUpdate = false;
  behaviour->enableCallFixedUpdate = false;
  behaviour->enableCallLateUpdate = true;
  // The object is only marked here, so the enabled LateUpdate still runs in the next frame.
  // OnDestroy comes after it and needs no flag.
  engine::Destroy(behaviour->gameObject());
  player_.RunFrame();
  EXPECT_EQ(Calls(), (Strings{"LateUpdate b false", "OnDestroy b false"}));
  // Destruction lets go of the Lua table but leaves the flags as they were. The shared pointer
  // keeps the C++ object readable.
  EXPECT_FALSE(behaviour->GetLuaTable());
  EXPECT_TRUE(behaviour->enableCallLateUpdate);
}

// Covers both ways to an absent function, the lookup by name for Update and the preload for
// LateUpdate, as well as the missing Awake, Start and OnDestroy. Each is passed over without an
// error.
TEST_F(LuaBehaviourTest, ATableWithoutFunctionsIsFine) {
  auto behaviour = Create("{}");
  behaviour->enableCallUpdate = true;
  behaviour->PreloadLuaFunctionAndSetEnabled("LateUpdate");
  player_.RunFrames(2);
  engine::Destroy(behaviour->gameObject());
  player_.RunFrame();
  EXPECT_EQ(engine::Player::UnhandledExceptionCount(), 0u);
}

TEST_F(LuaBehaviourTest, DisabledFlagsForwardNothingEvenWithUpdate) {
  auto behaviour = Create("Recorder('off')");
  Run("calls = {}");
  player_.RunFrames(3);
  // Start is called once in three frames and does not depend on a flag.
  EXPECT_EQ(Calls(), Strings{"Start off false"});
}

TEST_F(LuaBehaviourTest, PreloadedFunctionsAreCalledWithoutALookup) {
  auto behaviour = Create("Recorder('p')");
  // Stores the function found now and turns the matching flag on, so no separate assignment of
  // enableCallUpdate is needed.
  behaviour->PreloadLuaFunctionAndSetEnabled("Update");
  EXPECT_TRUE(behaviour->enableCallUpdate);
  Run("calls = {}");
  // Replacing the function in the table does not reach the preloaded one.
  behaviour->GetLuaTable()->Set("Update", Run("return function() calls[#calls + 1] = 'replaced' end").at(0));
  player_.RunFrame();
  // The original function still ran: its note carries the tag, where the replacement would have
  // written "replaced".
  EXPECT_EQ(Calls(), (Strings{"Start p true", "Update p true"}));

  // After unloading, the flag stays on and every frame looks the name up.
  Run("calls = {}");
  // Drops only the stored function. The next frame then finds the replacement in the table.
  behaviour->UnloadPreloadedLuaFunction("Update");
  EXPECT_TRUE(behaviour->enableCallUpdate);
  player_.RunFrame();
  EXPECT_EQ(Calls(), Strings{"replaced"});
}

// A preload that finds nothing must not store the absence. The first frame calls nothing, and a
// function added afterward is picked up by the next frame, unlike one that replaces a preloaded
// function.
TEST_F(LuaBehaviourTest, PreloadingAnAbsentFunctionEnablesTheFlagAndLooksUpByName) {
  auto behaviour = Create("{}");
  behaviour->PreloadLuaFunctionAndSetEnabled("Update");
  EXPECT_TRUE(behaviour->enableCallUpdate);
  player_.RunFrame();
  behaviour->GetLuaTable()->Set("Update",
                                Run("return function(self, b) calls[#calls + 1] = 'found by name' end").at(0));
  player_.RunFrame();
  EXPECT_EQ(Calls(), Strings{"found by name"});
}

TEST_F(LuaBehaviourTest, OnlyTheThreeExactFrameNamesArePreloaded) {
  auto behaviour = Create("Recorder('n')");
  // Names in another case, other event names and the empty string are ignored by all three calls:
  // no flag changes and nothing is raised.
  for (const char* name : {"update", "UPDATE", "Start", "Awake", "OnDestroy", ""}) {
    behaviour->PreloadLuaFunctionAndSetEnabled(name);
    behaviour->PreloadLuaFunction(name);
    behaviour->UnloadPreloadedLuaFunction(name);
  }
  EXPECT_FALSE(behaviour->enableCallUpdate);
  EXPECT_FALSE(behaviour->enableCallLateUpdate);
  EXPECT_FALSE(behaviour->enableCallFixedUpdate);
  // Preloading alone leaves the flag off.
  behaviour->PreloadLuaFunction("FixedUpdate");
  EXPECT_FALSE(behaviour->enableCallFixedUpdate);
  Run("calls = {}");
  player_.RunFrame();
  // FixedUpdate is preloaded but its flag is off, so the frame brings only Start.
  EXPECT_EQ(Calls(), Strings{"Start n false"});
}

TEST_F(LuaBehaviourTest, CallLuaFunctionGivesTheResultsOrNone) {
  auto behaviour = Create("{ Sum = function(self, a, b) return a + b, 'done' end, notAFunction = 5 }");
  // The arguments are passed exactly as given. The behaviour does not add its own table, so the
  // empty table fills the place of self and the sum is 2 + 3 = 5.
  const auto results = behaviour->CallLuaFunction("Sum", Run("return {}, 2, 3"));
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 2u);
  EXPECT_EQ(results->at(0).As<int>(), 5);
  EXPECT_EQ(results->at(1).As<std::string>(), "done");
  // A missing name and a name that holds something other than a function give the same empty
  // result, so a caller cannot tell them apart by it.
  EXPECT_FALSE(behaviour->CallLuaFunction("Missing", {}));
  EXPECT_FALSE(behaviour->CallLuaFunction("notAFunction", {}));
  // Takes effect at once, without a frame, so the call below already finds no table.
  engine::DestroyImmediate(behaviour->gameObject());
  EXPECT_FALSE(behaviour->CallLuaFunction("Sum", {}));
}

TEST_F(LuaBehaviourTest, CreateOnADestroyedObjectFailsClearly) {
  auto go = GameObject::Create("Gone");
  engine::DestroyImmediate(go);
  EXPECT_THROW(LuaBehaviour::Create(go, Table("{}")), std::invalid_argument);
}

// Unlike the bridge, the looper needs no script file: a started host is enough, and each test
// defines its global functions itself.
class LuaLooperTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    StartHost();
  }
};

// The looper passes the scaled and the real frame time to Update, the step to FixedUpdate and the
// new state to the focus and pause functions. The others count their arguments to show that they
// get none, and the lower-case update must stay silent.
TEST_F(LuaLooperTest, ForwardsFrameAndAppEventsToGlobalFunctions) {
  Run(R"(
    calls = {}
    local function note(s) calls[#calls + 1] = s end
    function Update(dt, unscaled) note(string.format("Update %.4f %.4f", dt, unscaled)) end
    function LateUpdate(...) note("LateUpdate " .. select('#', ...)) end
    function FixedUpdate(step) note(string.format("FixedUpdate %.2f", step)) end
    function OnApplicationQuit(...) note("OnApplicationQuit " .. select('#', ...)) end
    function OnApplicationFocus(focus) note("OnApplicationFocus " .. tostring(focus)) end
    function OnApplicationPause(paused) note("OnApplicationPause " .. tostring(paused)) end
    function update() note("update") end)");
  auto looper = GameObject::Create("Looper")->AddComponent<LuaLooper>();
  looper->LinkToLua(lua_->ENV());
  EXPECT_TRUE(looper->IsLinked());
  // A frame lasts 0.02 of real time, so at half speed each adds 0.01 of game time. The fixed step
  // of 0.02 is therefore due in the second of the three frames only.
  engine::Time::SetTimeScale(0.5f);
  player_.RunFrames(3);
  player_.SendApplicationFocus(false);
  player_.SendApplicationPause(true);
  player_.Quit();
  // The scale is set through a static call and not on this test's own objects, so it is put back
  // here.
  engine::Time::SetTimeScale(1.0f);
  // Half speed: a fixed step every second frame.
  const Strings frame = {"Update 0.0100 0.0200", "LateUpdate 0"};
  EXPECT_EQ(Calls(), (Strings{frame[0], frame[1], "FixedUpdate 0.02", frame[0], frame[1], frame[0], frame[1],
                              "OnApplicationFocus false", "OnApplicationPause true", "OnApplicationQuit 0"}));
}

// A global Update defined after the link is never called, because the looper does not search again
// on later frames.
TEST_F(LuaLooperTest, FunctionsAreFetchedAtLinkTime) {
  auto looper = GameObject::Create("Looper")->AddComponent<LuaLooper>();
  looper->LinkToLua(lua_->ENV());
  Run("calls = {} function Update() calls[#calls + 1] = 'too late' end");
  player_.RunFrames(2);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(LuaLooperTest, DestroyUnlinksButKeepsTheComponent) {
  Run("calls = {} function Update() calls[#calls + 1] = 'Update' end");
  auto looper = GameObject::Create("Looper")->AddComponent<LuaLooper>();
  looper->LinkToLua(lua_->ENV());
  player_.RunFrame();
  // Called twice to show that unlinking an unlinked looper does nothing. Only the script
  // connection ends, and the component stays on its object.
  looper->Destroy();
  looper->Destroy();
  EXPECT_FALSE(looper->IsLinked());
  player_.RunFrame();
  EXPECT_EQ(Calls(), Strings{"Update"});
  EXPECT_FALSE(engine::IsNull(looper));
}

// Covers the two ways a link can fail, a closed environment and a null one. Each raises its own
// kind of error, and in both cases the looper takes itself off the object.
TEST_F(LuaLooperTest, AFailedLinkRemovesTheComponentAndRaises) {
  auto go = GameObject::Create("Looper");
  auto closed = ExtraEnv();
  closed->Close();
  auto looper = go->AddComponent<LuaLooper>();
  EXPECT_THROW(looper->LinkToLua(closed), binding::LuaError);
  // The check for the removed component comes after this frame, which gives a deferred removal
  // time to take effect.
  player_.RunFrame();
  EXPECT_TRUE(engine::IsNull(looper));
  EXPECT_EQ(go->GetComponent<LuaLooper>(), nullptr);

  // The object itself survives the failed link and accepts a new looper.
  auto second = go->AddComponent<LuaLooper>();
  EXPECT_THROW(second->LinkToLua(nullptr), std::invalid_argument);
  player_.RunFrame();
  EXPECT_TRUE(engine::IsNull(second));
}

}  // namespace
