// orv-player api [--json]: everything scripts reach, as GameGenConfig lists
// it: each class by its script name with its members, and the callback shapes.

#include <cstdio>
#include <memory>
#include <string>

#include <rapidjson/ostreamwrapper.h>
#include <rapidjson/prettywriter.h>

#include <iostream>

#include "binding/api.h"
#include "commands.h"
#include "exposure/GameGenConfig.h"

namespace orvplayer {
namespace {

// A negative max_args means no upper limit: 1 and -1 give "1 or more parameters", 0 and 2 give "0
// to 2 parameters".
std::string ParameterCount(const binding::ApiMember::Overload& o) {
  if (o.max_args < 0) return std::to_string(o.min_args) + " or more parameters";
  if (o.min_args == o.max_args) return std::to_string(o.max_args) + (o.max_args == 1 ? " parameter" : " parameters");
  return std::to_string(o.min_args) + " to " + std::to_string(o.max_args) + " parameters";
}

void PrintMember(const binding::ApiMember& m) {
  // Members without overloads take one line with their type; callable ones take one line for each
  // overload below.
  if (m.overloads.empty()) {
    std::printf("    %s %s", m.kind.c_str(), m.name.c_str());
    if (!m.type.empty()) std::printf(": %s", m.type.c_str());
    if (m.read_only) std::printf(" (read-only)");
    std::printf("\n");
    return;
  }
  for (const auto& o : m.overloads) {
    // For these two kinds the name is left out, and the parameters follow the kind directly.
    const bool unnamed = m.kind == "constructor" || m.kind == "call";
    std::printf("    %s %s%s", m.kind.c_str(), unnamed ? "" : m.name.c_str(), o.parameters.c_str());
    if (!o.result.empty()) std::printf(": %s", o.result.c_str());
    std::printf("  [%s]\n", ParameterCount(o).c_str());
  }
}

int PrintText(const std::vector<GameGenConfig::ListedEntry>& listing) {
  const char* list = nullptr;
  for (const auto& entry : listing) {
    // Compares the pointers, not the text. The heading is printed when the list changes, so
    // entries of one list have to stand next to each other or their heading appears again.
    if (list != entry.list->field) {
      list = entry.list->field;
      std::printf("== %s (%s)\n\n", entry.list->title, entry.list->field);
    }
    std::printf("-- %s\n\n", entry.entry->name.c_str());
    for (const auto& type : entry.types) {
      // A type without a name holds the globals. The JSON output keeps the empty name instead of
      // this label.
      std::printf("  %s %s", type.kind.c_str(), type.name.empty() ? "(globals)" : type.name.c_str());
      if (!type.base.empty()) std::printf(" : %s", type.base.c_str());
      std::printf("\n");
      for (const auto& member : type.members) PrintMember(member);
      std::printf("\n");
    }
  }
  std::printf("== callback shapes (MarnocCallLua)\n\n");
  for (const auto& shape : GameGenConfig::MarnocCallLua()) std::printf("  %s\n", shape.c_str());
  std::printf("\n== never bound (BlackList)\n\n");
  for (const auto& member : GameGenConfig::BlackList()) std::printf("  %s\n", member.c_str());
  // Buffered text may reach its target only here, so a failed flush, such as on a full disk,
  // becomes exit code 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

template <class Writer>
void WriteMember(Writer& w, const binding::ApiMember& m) {
  w.StartObject();
  w.Key("name");
  w.String(m.name.c_str());
  w.Key("kind");
  w.String(m.kind.c_str());
  if (!m.type.empty()) {
    w.Key("type");
    w.String(m.type.c_str());
  }
  // Matches by substring, so a kind that merely contains the word "field" gets the key too. Other
  // kinds leave it out, which a reader must not take for false.
  if (m.kind.find("field") != std::string::npos || m.kind == "indexer") {
    w.Key("readOnly");
    w.Bool(m.read_only);
  }
  // The key is absent, not an empty array, when there are no overloads.
  if (!m.overloads.empty()) {
    w.Key("overloads");
    w.StartArray();
    for (const auto& o : m.overloads) {
      w.StartObject();
      w.Key("parameters");
      w.String(o.parameters.c_str());
      w.Key("result");
      w.String(o.result.c_str());
      w.Key("minArgs");
      w.Int(o.min_args);
      w.Key("maxArgs");
      // Written as it stands: a negative number means no upper limit, as in ParameterCount.
      w.Int(o.max_args);
      w.EndObject();
    }
    w.EndArray();
  }
  w.EndObject();
}

// Flattens the listing into one array of types, each carrying the list and entry it came from. An
// entry without types therefore leaves no trace here, while PrintText still prints its heading.
// Each Start call needs its matching End, and each value inside an object needs a Key before it.
int PrintJson(const std::vector<GameGenConfig::ListedEntry>& listing) {
  rapidjson::OStreamWrapper out(std::cout);
  rapidjson::PrettyWriter<rapidjson::OStreamWrapper> w(out);
  w.StartObject();
  w.Key("types");
  w.StartArray();
  for (const auto& entry : listing) {
    for (const auto& type : entry.types) {
      w.StartObject();
      w.Key("name");
      w.String(type.name.c_str());
      w.Key("kind");
      w.String(type.kind.c_str());
      if (!type.base.empty()) {
        w.Key("base");
        w.String(type.base.c_str());
      }
      w.Key("list");
      w.String(entry.list->field);
      w.Key("entry");
      w.String(entry.entry->name.c_str());
      w.Key("members");
      w.StartArray();
      for (const auto& member : type.members) WriteMember(w, member);
      w.EndArray();
      w.EndObject();
    }
  }
  w.EndArray();
  w.Key("callbackShapes");
  w.StartArray();
  for (const auto& shape : GameGenConfig::MarnocCallLua()) w.String(shape.c_str());
  w.EndArray();
  w.Key("blackList");
  w.StartArray();
  for (const auto& member : GameGenConfig::BlackList()) w.String(member.c_str());
  w.EndArray();
  w.EndObject();
  std::cout << "\n";
  // A stream keeps its failed state, so this also reports a write that failed earlier in the
  // document.
  return std::cout.flush() ? 0 : 1;
}

}  // namespace

void AddApiCommand(orv::cli::Program& program) {
  // The flag is filled in during parsing, after this function has returned. The action's copy of
  // the pointer keeps the bool alive until then, where a local variable would be gone.
  auto json = std::make_shared<bool>(false);
  CLI::App* sub = program.AddCommand("api", "print every class, member and callback shape scripts can reach", [json] {
    // The listing gets a new Lua environment of its own; no app is laid out and no scene is loaded
    // for it.
    const auto listing = GameGenConfig::Listing(binding::LuaEnv::Create());
    return *json ? PrintJson(listing) : PrintText(listing);
  });
  sub->add_flag("--json", *json, "as JSON");
}

}  // namespace orvplayer
