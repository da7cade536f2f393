#pragma once
// A listing of everything registered in an environment, as scripts reach it:
// each class, static class, enumeration and namespace by its script name,
// with its members, their kinds and their call signatures.

#include <string>
#include <vector>

#include "binding/lua_env.h"

namespace binding {

struct ApiMember {
  std::string name;
  // "constructor", "method", "static function", "field", "static field",
  // "constant", "value" (of an enumeration), "indexer", "call"
  std::string kind;
  bool read_only = false;  // fields, properties and indexers without a setter
  std::string type;        // of a field or property, and what an indexer reads
  // One per overload: parameters as "(number, string?)" and the result ("" for none).
  struct Overload {
    std::string parameters;
    std::string result;
    int min_args = 0;
    int max_args = 0;  // -1: any number
  };
  std::vector<Overload> overloads;
};

struct ApiType {
  std::string name;  // "Billiards.Number2D"; "" for the global namespace
  std::string kind;  // "class", "static class", "enum", "namespace"
  std::string base;  // a class's base, if registered
  std::vector<ApiMember> members;
};

std::vector<ApiType> DescribeApi(const LuaEnv& env);

// Every callback shape ("function(integer)") a registered member takes, sorted.
std::vector<std::string> CallbackShapes(const std::vector<ApiType>& api);

}  // namespace binding
