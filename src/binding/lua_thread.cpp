/*
 * Creates a coroutine from a Lua function and steps it from C++. The constructor places the
 * function on the new thread's own stack, and each resume runs it to the next yield or its end,
 * then moves the values to the main stack and turns them into references. A registry reference
 * keeps the thread alive, and a flag set on return or error bars further resumes.
 */
#include "binding/lua_thread.h"

#include "binding/stack_check.h"

namespace binding {
namespace {

struct NewThreadContext {
  int function_ref;
};

int NewThread(lua_State* L) {
  const auto* context = static_cast<const NewThreadContext*>(lua_touserdata(L, 1));
  lua_State* co = lua_newthread(L);
  // The function waits on the coroutine's stack, where the first lua_resume finds and starts it.
  lua_rawgeti(co, LUA_REGISTRYINDEX, context->function_ref);  // a new thread has stack room
  return 1;
}

struct TracebackContext {
  lua_State* co;
};

// Leaves the coroutine's error text and traceback on L (error object on co's top).
int CoroutineTraceback(lua_State* L) {
  lua_State* co = static_cast<const TracebackContext*>(lua_touserdata(L, 1))->co;
  // Only real strings are passed on as text; a table as error object gives "(error object is a
  // table value)".
  if (lua_type(co, -1) == LUA_TSTRING)
    lua_pushstring(L, lua_tostring(co, -1));
  else
    lua_pushfstring(L, "(error object is a %s value)", luaL_typename(co, -1));
  luaL_traceback(L, co, nullptr, 0);
  return 2;
}

}  // namespace

LuaThread::LuaThread(const LuaFunction& function) {
  const std::shared_ptr<LuaEnv>& env = function.Env();
  lua_State* L = detail::OpenState(env);
  detail::StackGuard guard(L, "LuaThread");
  function.Push(L);
  detail::StackRestore pop_function(L, lua_gettop(L) - 1);
  // The slot carries the function into the protected call and is released on both the normal and
  // the failing path.
  NewThreadContext context{env->TakeRef(L, -1)};
  try {
    detail::Protected(L, NewThread, &context, 1);
  } catch (...) {
    env->DropRef(context.function_ref);
    throw;
  }
  env->DropRef(context.function_ref);
  // The raw pointer stays usable only because thread_ anchors the same coroutine.
  state_ = lua_tothread(L, -1);
  thread_ = LuaRef::FromStack(L, -1);
  lua_pop(L, 1);
}

bool LuaThread::Alive() const { return !done_ && thread_.Env() && !thread_.Env()->IsClosed(); }

LuaThread::Status LuaThread::Resume(LuaResults& values) {
  values.clear();
  if (done_) throw LuaError("cannot resume a finished coroutine");
  detail::CallScope scope(thread_.Env());
  lua_State* L = detail::OpenState(scope.env());
  detail::StackGuard guard(L, "LuaThread::Resume");
  const int status = lua_resume(state_, L, 0);
  if (status != LUA_OK && status != LUA_YIELD) {
    // Set first, since building the traceback can itself throw.
    done_ = true;
    TracebackContext context{state_};
    detail::Protected(L, CoroutineTraceback, &context, 2);
    detail::StackRestore restore(L, lua_gettop(L) - 2);
    // LuaError copies both strings before the restorer pops them.
    throw LuaError(lua_tostring(L, -2), lua_tostring(L, -1));
  }
  if (status == LUA_OK) done_ = true;
  const int count = lua_gettop(state_);
  // Values are taken on the main thread: a suspended coroutine runs no calls.
  if (!lua_checkstack(L, count + 2)) {
    lua_settop(state_, 0);
    throw LuaError("Lua stack overflow (too many values yielded)");
  }
  const int first = lua_gettop(L) + 1;
  // This empties the coroutine's stack, so the next resume passes no leftover values.
  lua_xmove(state_, L, count);
  detail::StackRestore restore(L, first - 1);
  values.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) values.push_back(LuaRef::FromStack(L, first + i));
  return status == LUA_OK ? Status::Finished : Status::Yielded;
}

}  // namespace binding
