/*
 * Turns the environment's class registry into plain strings and counts that no longer refer to it.
 * DescribeApi walks the registered types and their members, using the KindName overloads for the
 * labels and Describe for signatures. CallbackShapes works only on that listing, searching its
 * text for function types, so DescribeApi has to run first.
 */
#include "binding/api.h"

#include <algorithm>
#include <set>

#include "binding/class_info.h"
#include "binding/function.h"

namespace binding {
namespace {

const char* KindName(detail::MemberKind kind) {
  switch (kind) {
    case detail::MemberKind::Constructor: return "constructor";
    case detail::MemberKind::Method: return "method";
    case detail::MemberKind::StaticFunction: return "static function";
    case detail::MemberKind::Field: return "field";
    case detail::MemberKind::StaticField: return "static field";
    case detail::MemberKind::Constant: return "constant";
    case detail::MemberKind::EnumValue: return "value";
    case detail::MemberKind::Indexer: return "indexer";
    case detail::MemberKind::Call: return "call";
  }
  // Reached only for a value outside the enumerators. The switch has no default, which lets the
  // compiler warn when a new kind is left out.
  return "member";
}

const char* KindName(detail::TypeKind kind) {
  switch (kind) {
    case detail::TypeKind::Class: return "class";
    case detail::TypeKind::StaticClass: return "static class";
    case detail::TypeKind::Enum: return "enum";
    case detail::TypeKind::Namespace: return "namespace";
  }
  return "type";
}

ApiMember::Overload Describe(const detail::Function& f, const detail::ClassRegistry& classes) {
  return {f.Signature(classes), f.ResultName(classes), f.min_args, f.max_args};
}

}  // namespace

std::vector<ApiType> DescribeApi(const LuaEnv& env) {
  // Classes() is called through a const_cast, but the registry is only read here.
  const detail::ClassRegistry& classes = const_cast<LuaEnv&>(env).Classes();
  std::vector<ApiType> out;
  for (const auto& record : classes.Records()) {
    ApiType type;
    type.name = record->qualified;
    type.kind = KindName(record->kind);
    // The base stays empty for records without class information, such as one that has no cls, as
    // well as for classes without a base.
    if (record->cls && record->cls->base) type.base = record->cls->base->qualified;
    for (const detail::MemberRecord& m : record->members) {
      ApiMember member;
      member.name = m.name;
      member.kind = KindName(m.kind);
      if (m.set)
        for (const auto& f : m.set->functions) member.overloads.push_back(Describe(*f, classes));
      if (m.accessor) {
        // A missing setter is what marks a member read-only. Members without an accessor keep the
        // defaults: read_only false and an empty type.
        member.read_only = m.accessor->set == nullptr;
        member.type = m.accessor->get->ResultName(classes);
      }
      type.members.push_back(std::move(member));
    }
    out.push_back(std::move(type));
  }
  return out;
}

std::vector<std::string> CallbackShapes(const std::vector<ApiType>& api) {
  std::set<std::string> shapes;
  auto scan = [&](const std::string& text) {
    // Shapes nest ("function(function(integer))"): take each with balanced parentheses.
    for (std::size_t at = text.find("function("); at != std::string::npos; at = text.find("function(", at + 1)) {
      int depth = 0;
      // Skips the eight letters of "function" to land on its opening parenthesis, so depth becomes
      // 1 on the first pass and returns to 0 at the matching close.
      std::size_t end = at + 8;
      for (; end < text.size(); ++end) {
        if (text[end] == '(') ++depth;
        if (text[end] == ')' && --depth == 0) break;
      }
      std::string shape = text.substr(at, end + 1 - at);
      // A result type after the parentheses belongs to the shape and runs to the next comma or
      // closing parenthesis: "function(integer): string, number" yields "function(integer):
      // string".
      if (text.compare(end + 1, 2, ": ") == 0) {
        std::size_t stop = text.find_first_of(",)", end + 3);
        shape += text.substr(end + 1, stop == std::string::npos ? std::string::npos : stop - end - 1);
      }
      shapes.insert(shape);
    }
  };
  for (const ApiType& type : api)
    for (const ApiMember& member : type.members) {
      scan(member.type);
      for (const ApiMember::Overload& o : member.overloads) {
        scan(o.parameters);
        scan(o.result);
      }
    }
  // The set has already removed duplicates and sorted the shapes.
  return {shapes.begin(), shapes.end()};
}

}  // namespace binding
