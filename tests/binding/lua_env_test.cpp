/*
 * Tests the Lua environment itself: running chunks, reporting errors, refusing bytecode, finding
 * modules through custom loaders, collecting garbage and closing down. Most tests use the
 * environment of the LuaTest fixture. The ownership tests create their own, because they check
 * when the state goes away, and they watch this through objects whose destructor sets a flag.
 * References held by C++ keep an environment alive until they are released or Close is called.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lua_test.h"

namespace binding::test {
namespace {

using orv::test::LuaTest;

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Copies the characters as raw bytes, the form in which byte chunks and loader results are passed.
std::vector<std::uint8_t> Bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

using LuaEnvTest = LuaTest;

TEST_F(LuaEnvTest, ChunkResultsComeBackAsAList) {
  LuaResults r = Run("return 1, 'two', nil, true");
  // The nil in the middle counts as a result, so the list has four entries.
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].As<int>(), 1);
  EXPECT_EQ(r[1].As<std::string>(), "two");
  EXPECT_TRUE(r[2].IsNil());
  EXPECT_TRUE(r[3].As<bool>());
  EXPECT_TRUE(Run("local x = 1").empty());
}

TEST_F(LuaEnvTest, ByteChunksRunUnderTheirName) {
  // Lua treats a chunk name that starts with @ as a file name and shows it without the sign. Level
  // 2 is needed because level 1 is pcall, a C function without a line number.
  LuaResults r = env_->DoString(Bytes("return select(2, pcall(error, 'here', 2))"), "@vanto/VantoScene");
  EXPECT_EQ(r.at(0).As<std::string>(), "vanto/VantoScene:1: here");
}

TEST_F(LuaEnvTest, LeadingByteOrderMarkIsSkipped) {
  // The first three bytes are the UTF-8 byte order mark. The last hex escape ends before the r of
  // return, as r is not a hex digit.
  EXPECT_EQ(env_->DoString(Bytes("\xEF\xBB\xBFreturn 7"), "bom").at(0).As<int>(), 7);
}

TEST_F(LuaEnvTest, SyntaxAndRuntimeErrorsBecomeLuaError) {
  EXPECT_THAT(ErrorOf("return +"), HasSubstr("unexpected symbol"));
  try {
    Run("local function inner() error('boom') end\nlocal function outer() inner() end\nouter()");
    FAIL() << "no error";
  } catch (const LuaError& e) {
    // Message holds the error alone, and what() joins it with the traceback.
    EXPECT_EQ(e.Message(), "test:1: boom");
    EXPECT_THAT(e.Traceback(), StartsWith("stack traceback:"));
    EXPECT_THAT(e.Traceback(), HasSubstr("test:1: in upvalue 'inner'"));
    EXPECT_THAT(e.Traceback(), HasSubstr("test:2: in local 'outer'"));
    EXPECT_THAT(std::string(e.what()), HasSubstr("boom\nstack traceback:"));
  }
}

TEST_F(LuaEnvTest, NonStringErrorObjectsAreDescribed) {
  // A table without __tostring is described by its type; the next check has one, and its text is
  // used.
  EXPECT_EQ(ErrorOf("error({})"), "(error object is a table value)");
  EXPECT_EQ(ErrorOf("error(setmetatable({}, {__tostring = function() return 'custom' end}))"), "custom");
}

TEST_F(LuaEnvTest, PrecompiledChunksAreRefusedEverywhere) {
  std::string dumped = Run("return string.dump(function() return 42 end)").at(0).As<std::string>();
  // Precompiled Lua chunks begin with the escape character, which marks them off from source text.
  ASSERT_EQ(dumped[0], '\x1b');
  try {
    env_->DoString(dumped, "evil");
    FAIL() << "bytecode ran";
  } catch (const LuaError& e) {
    EXPECT_EQ(e.Message(), "refusing precompiled chunk 'evil': only source text is loaded");
  }
  // Scripts cannot reach the binary loader through the base library either.
  EXPECT_THAT(ErrorOf("assert(load(string.dump(function() end)))"), HasSubstr("attempt to load a binary chunk"));
  // Asking for binary mode explicitly must not bring it back.
  EXPECT_THAT(ErrorOf("assert(load(string.dump(function() end), 'x', 'b'))"), HasSubstr("binary chunk"));
  EXPECT_EQ(Eval<int>("load('return 5')()"), 5);
  // Loading source text keeps its other arguments: y is found in the table given as the chunk's
  // environment.
  EXPECT_EQ(Eval<int>("load('return y', 'c', 't', {y = 9})()"), 9);
}

TEST(LuaEnvFilesTest, PrecompiledFilesAreRefusedByLoadfileAndDofile) {
  // Declared first so that it outlives the environment, whose file policy refers to it.
  orv::test::TempDir dir;
  LuaEnvOptions options;
  options.file_policy = FolderPolicy([&] { return std::vector<FileRoot>{{dir.str(), false, "scripts"}}; });
  auto env = LuaEnv::Create(options);
  std::string dumped = env->DoString("return string.dump(function() return 42 end)").at(0).As<std::string>();
  orv::test::WriteFile(dir / "bin.lua", dumped);
  orv::test::WriteFile(dir / "text.lua", "return 'text module'");
  env->Globals().Set("dir", dir.str());
  // Gives the message of the error the code raises, or an empty string if it runs through.
  auto error_of = [&](const std::string& code) -> std::string {
    try {
      env->DoString(code);
    } catch (const LuaError& e) {
      return e.Message();
    }
    return "";
  };
  // loadfile returns nil and a message instead of raising, so assert turns that into an error;
  // dofile raises by itself.
  EXPECT_THAT(error_of("assert(loadfile(dir .. '/bin.lua'))"), HasSubstr("binary chunk"));
  EXPECT_THAT(error_of("dofile(dir .. '/bin.lua')"), HasSubstr("binary chunk"));
  EXPECT_EQ(env->DoString("return dofile(dir .. '/text.lua')").at(0).As<std::string>(), "text module");
  // Files are never modules: require does not search the file system.
  env->DoString("package.path = dir .. '/?.lua'");
  // text.lua exists and package.path now points at it, so the failure shows that the path is not
  // used.
  EXPECT_THAT(error_of("require('text')"), HasSubstr("module 'text' not found"));
}

TEST_F(LuaEnvTest, CustomLoadersRunBeforeFileSearchersInOrder) {
  std::vector<std::string> asked;
  // A loader returns the module's source, or nullopt to let the next one try. Each logs its name
  // first, so the order of the calls can be checked.
  env_->AddLoader([&](std::string& name) -> std::optional<std::vector<std::uint8_t>> {
    asked.push_back("first:" + name);
    // require passes the module name to the chunk, so the three dots yield a.b.
    if (name == "a.b") return Bytes("return 'first ' .. ...");
    return std::nullopt;
  });
  env_->AddLoader([&](std::string& name) -> std::optional<std::vector<std::uint8_t>> {
    asked.push_back("second:" + name);
    if (name == "a.b" || name == "c/d") return Bytes("return 'second " + name + "'");
    return std::nullopt;
  });
  EXPECT_EQ(Eval<std::string>("require('a.b')"), "first a.b");
  EXPECT_EQ(Eval<std::string>("require('c/d')"), "second c/d");
  // The first loader supplies a.b, so the second is asked just for c/d.
  EXPECT_EQ(asked, (std::vector<std::string>{"first:a.b", "first:c/d", "second:c/d"}));
  // Loaded modules are cached by require as usual.
  EXPECT_EQ(Eval<std::string>("require('a.b')"), "first a.b");
  // Still three entries: the repeated require did not ask the loaders again.
  EXPECT_EQ(asked.size(), 3u);
}

TEST_F(LuaEnvTest, ModuleNoLoaderFindsGetsLuasNotFoundErrorListingEveryTry) {
  env_->AddLoader([](std::string&) { return std::optional<std::vector<std::uint8_t>>(); });
  std::string error = ErrorOf("require('missing.mod')");
  EXPECT_THAT(error, HasSubstr("module 'missing.mod' not found"));
  EXPECT_THAT(error, HasSubstr("no field package.preload['missing.mod']"));
  EXPECT_THAT(error, HasSubstr("no module 'missing.mod' in custom loader"));
  // Neither the host's Lua paths nor the working directory are searched.
  EXPECT_THAT(error, Not(HasSubstr("no file")));
}

TEST_F(LuaEnvTest, LoaderFailuresReachTheScript) {
  // Covers three ways to fail: source that does not parse, a chunk with the precompiled header,
  // and a loader that throws.
  env_->AddLoader([](std::string& name) -> std::optional<std::vector<std::uint8_t>> {
    if (name == "broken") return Bytes("return +");
    if (name == "binary") return Bytes("\x1bLua");
    throw std::runtime_error("bundle unreadable");
  });
  EXPECT_THAT(ErrorOf("require('broken')"), HasSubstr("error loading module 'broken' from custom loader"));
  EXPECT_THAT(ErrorOf("require('binary')"), HasSubstr("precompiled chunks are refused"));
  EXPECT_THAT(ErrorOf("require('other')"), HasSubstr("custom loader: bundle unreadable"));
}

TEST_F(LuaEnvTest, ModuleChunksGetTheirNameAsSource) {
  env_->AddLoader([](std::string&) -> std::optional<std::vector<std::uint8_t>> {
    return Bytes("return select(2, pcall(error, 'here', 2))");
  });
  EXPECT_EQ(Eval<std::string>("require('vanto.VantoScene')"), "vanto.VantoScene:1: here");
}

TEST_F(LuaEnvTest, TickCollectsGarbageIncrementally) {
  // With the automatic collector stopped the garbage piles up, so a drop in the count must come
  // from Tick.
  Run("collectgarbage('stop'); for i = 1, 20000 do local t = {i} end");
  double before = Eval<double>("collectgarbage('count')");
  for (int i = 0; i < 200; ++i) env_->Tick();
  EXPECT_LT(Eval<double>("collectgarbage('count')"), before);
}

TEST_F(LuaEnvTest, TickReportsErrorsOfFinalizers) {
  // The table is unreachable at once, but its finalizer waits for a collection, which is left to
  // Tick.
  Run("setmetatable({}, {__gc = function() error('gc failed') end}) collectgarbage('stop')");
  bool raised = false;
  // A collection is spread over many ticks, so the loop runs until one of them raises, with a
  // limit to keep a failure from hanging.
  for (int i = 0; i < 1000 && !raised; ++i) {
    try {
      env_->Tick();
    } catch (const LuaError& e) {
      raised = true;
      EXPECT_THAT(e.Message(), HasSubstr("gc failed"));
    }
  }
  EXPECT_TRUE(raised);
}

// Shared ownership: every value kept by C++ holds the environment.
struct Sentinel {
  explicit Sentinel(bool* destroyed) : destroyed_(destroyed) {}
  // The flag must outlive the object, as it is written on destruction.
  ~Sentinel() { *destroyed_ = true; }
  bool* destroyed_;
};

void RegisterSentinel(const std::shared_ptr<LuaEnv>& env, bool* destroyed) {
  Namespace(env).Class<Sentinel>("Sentinel");
  Namespace(env).Function("MakeSentinel", [destroyed] { return std::make_shared<Sentinel>(destroyed); });
}

TEST(LuaEnvOwnershipTest, ReferencesKeepTheEnvironmentAndTheLastOneClosesIt) {
  bool destroyed = false;
  // Optional so that the reference can outlive the block below and then be dropped on its own.
  std::optional<LuaFunction> f;
  {
    std::shared_ptr<LuaEnv> env = LuaEnv::Create();
    RegisterSentinel(env, &destroyed);
    env->DoString("keep = MakeSentinel() function answer() return 42 end");
    f = env->Globals().GetFunction("answer");
  }
  EXPECT_FALSE(destroyed);  // the function's share keeps state and globals alive
  EXPECT_EQ(f->Invoke<int>(), 42);
  // A weak pointer watches the environment without holding it, so f stays its last owner.
  std::weak_ptr<LuaEnv> weak = f->Env();
  f.reset();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(destroyed);  // closing the state released what scripts held
}

TEST(LuaEnvOwnershipTest, CloseReleasesScriptObjectsAndLeavesReferencesInert) {
  bool destroyed = false;
  std::shared_ptr<LuaEnv> env = LuaEnv::Create();
  RegisterSentinel(env, &destroyed);
  // Leaves one object in a global and returns two references, so Close is tested with something
  // held on both sides.
  LuaResults kept = env->DoString("keep = MakeSentinel() return function() end, {}");
  env->Close();
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(env->IsClosed());
  LuaFunction f(kept[0]);
  // The reference can still be used as an object after Close, but calling it raises an error.
  EXPECT_THROW(f.Call(), LuaError);
  EXPECT_THROW(env->DoString("return 1"), LuaError);
  EXPECT_THROW(env->Tick(), LuaError);
  kept.clear();  // releasing references of a closed state touches nothing
}

// An object that scripts still reach and that keeps a script callback closes
// a cycle through C++ (state -> box -> object -> callback -> state) that no
// garbage collector sees: only Close() ends such an environment, which is why
// its owner closes it when done with it.
struct Holder {
  std::function<void()> callback;
  bool* destroyed = nullptr;
  // Writes through the pointer without a test, so destroyed has to be set before the object dies;
  // MakeHolder does so.
  ~Holder() { *destroyed = true; }
};

TEST(LuaEnvOwnershipTest, CloseBreaksCyclesThroughScriptOwnedCallbacks) {
  bool destroyed = false;
  std::shared_ptr<LuaEnv> env = LuaEnv::Create();
  Namespace(env).Class<Holder>("Holder").Field("callback", &Holder::callback);
  Namespace(env).Function("MakeHolder", [&destroyed] {
    auto holder = std::make_shared<Holder>();
    holder->destroyed = &destroyed;
    return holder;
  });
  env->DoString("h = MakeHolder() h.callback = function() end");
  EXPECT_FALSE(destroyed);  // the callback's share keeps the state, the state's global keeps the holder
  std::weak_ptr<LuaEnv> weak = env;
  env->Close();
  // Dropping the last outside pointer would not be enough without the Close before it.
  env.reset();
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(weak.expired());
}

TEST(LuaEnvOwnershipTest, CloseDuringACallWaitsForTheCallToReturn) {
  std::shared_ptr<LuaEnv> env = LuaEnv::Create();
  LuaEnv* raw = env.get();
  // Captures a raw pointer, because a shared_ptr stored in a function of the environment would
  // make the environment own itself.
  Namespace(env).Function("CloseNow", [raw] { raw->Close(); });
  // The chunk carries on after CloseNow and still delivers its result; the environment counts as
  // closed once the call has returned.
  LuaResults r = env->DoString("CloseNow() return 'still running'");
  EXPECT_EQ(r.size(), 1u);
  EXPECT_TRUE(env->IsClosed());
}

TEST(LuaEnvOwnershipTest, EachNewEnvironmentGetsTheRegistrationsAgain) {
  EnvFactory factory;
  int applied = 0;
  // Receives the new environment as a parameter, so the same registration can be applied to any
  // number of them.
  factory.Add([&](const std::shared_ptr<LuaEnv>& env) {
    ++applied;
    Namespace(env, "Game").Function("Twice", [](int x) { return 2 * x; });
  });
  for (int restart = 0; restart < 3; ++restart) {
    std::shared_ptr<LuaEnv> env = factory.Create();
    EXPECT_EQ(env->DoString("return Game.Twice(21)").at(0).As<int>(), 42);
  }
  // Once for each Create, and not at the time of Add.
  EXPECT_EQ(applied, 3);
}

TEST_F(LuaEnvTest, GlobalsAreReadAndWritten) {
  LuaTable globals = env_->Globals();
  globals.Set("answer", 42);
  EXPECT_EQ(Eval<int>("answer"), 42);
  Run("greeting = 'hi'");
  EXPECT_EQ(globals.Get("greeting")->As<std::string>(), "hi");
  // A missing global gives an empty optional and not an error.
  EXPECT_FALSE(globals.Get("absent").has_value());
}

}  // namespace
}  // namespace binding::test
