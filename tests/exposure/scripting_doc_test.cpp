// docs/SCRIPTING.md is where script writers look things up: it must describe
// every class and member `orv-player api` lists, and name no class that the
// listing lacks.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "binding/api.h"
#include "exposure/GameGenConfig.h"
#include "test_support.h"

namespace {

// One entry of the reference: "- `Class`[, `Other`] — text", with its
// continuation and nested lines.
struct DocEntry {
  std::vector<std::string> classes;
  std::set<std::string> words;  // every identifier inside backticks
  std::string section;
  int line = 0;
};

// The texts between backticks.
std::vector<std::string> Spans(const std::string& text) {
  std::vector<std::string> spans;
  // The search resumes after the closing backtick, so the text between two spans is never taken:
  // "`A`, `B`" gives A and B. An opening backtick with no partner ends the scan and adds nothing.
  for (std::size_t open = text.find('`'); open != std::string::npos;) {
    const std::size_t close = text.find('`', open + 1);
    if (close == std::string::npos) break;
    spans.push_back(text.substr(open + 1, close - open - 1));
    open = text.find('`', close + 1);
  }
  return spans;
}

// The cast keeps isalpha defined for negative char values, such as the bytes of the long dash when
// char is signed.
bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsWordPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Reads line by line, with `open` telling whether the last entry still takes continuation lines. A
// file that cannot be opened gives no entries, and the test then fails for each listed class.
std::vector<DocEntry> ReadEntries(const std::string& path) {
  std::ifstream in(path);
  std::vector<DocEntry> entries;
  std::string line;
  std::string section;
  bool open = false;
  int number = 0;
  auto addWords = [&](DocEntry& entry, const std::string& text) {
    for (const std::string& inner : Spans(text)) {
      for (std::size_t i = 0; i < inner.size();) {
        // A letter straight after a digit does not start a word, so "2x" adds nothing, while
        // "Foo:Bar(x)" adds Foo, Bar and x.
        if (!IsWordStart(inner[i]) || (i > 0 && IsWordPart(inner[i - 1]))) {
          ++i;
          continue;
        }
        std::size_t end = i;
        while (end < inner.size() && IsWordPart(inner[end])) ++end;
        entry.words.insert(inner.substr(i, end - i));
        i = end;
      }
    }
  };
  while (std::getline(in, line)) {
    ++number;
    if (line.rfind("#", 0) == 0) {
      section = line;
      open = false;
      continue;
    }
    // A blank line closes the entry: text below it no longer counts as part of the description,
    // even when indented.
    if (line.empty()) {
      open = false;
      continue;
    }
    // Both the backtick and the spaced dash are needed. A top-level bullet without them falls to
    // the later "- " test, which closes the open entry instead of extending it.
    if (line.rfind("- `", 0) == 0 && line.find(" — ") != std::string::npos) {
      DocEntry entry;
      entry.section = section;
      entry.line = number;
      // Only spans before the first dash name classes; the words are gathered from the whole line.
      const std::string head = line.substr(0, line.find(" — "));
      for (const std::string& name : Spans(head)) entry.classes.push_back(name);
      addWords(entry, line);
      entries.push_back(std::move(entry));
      open = true;
      continue;
    }
    if (line.rfind("- ", 0) == 0) {
      open = false;
      continue;
    }
    // Nested bullets get here because their indentation fails the "- " test. Spans are paired
    // within one line, so a backticked text broken over two lines is not joined.
    if (open) addWords(entries.back(), line);
  }
  return entries;
}

bool IsReferenceSection(const std::string& section) {
  return section.find("Not offered") == std::string::npos && section.find("Absent") == std::string::npos;
}

TEST(ScriptingDocTest, EveryListedClassAndMemberIsDescribed) {
  const std::vector<DocEntry> entries = ReadEntries(orv::test::SourcePath("docs/SCRIPTING.md").string());
  // The pointers refer into `entries`, which must outlive the map and stay unchanged. If two
  // entries name one class, the later one replaces the earlier and only its words are checked.
  std::map<std::string, const DocEntry*> byClass;
  for (const DocEntry& entry : entries)
    if (IsReferenceSection(entry.section))
      for (const std::string& name : entry.classes) byClass[name] = &entry;

  std::set<std::string> listed;
  for (const auto& group : GameGenConfig::Listing(binding::LuaEnv::Create())) {
    for (const binding::ApiType& type : group.types) {
      listed.insert(type.name);
      const auto found = byClass.find(type.name);
      if (found == byClass.end()) {
        ADD_FAILURE() << "docs/SCRIPTING.md has no entry \"- `" << type.name << "` — ...\" (" << group.entry->name
                      << ")";
        continue;
      }
      for (const binding::ApiMember& member : type.members) {
        // These three kinds need no mention in the entry.
        if (member.kind == "constructor" || member.kind == "indexer" || member.kind == "call") continue;
        EXPECT_EQ(found->second->words.count(member.name), 1u)
            << "docs/SCRIPTING.md line " << found->second->line << ": the entry of " << type.name
            << " does not name its " << member.kind << " `" << member.name << "`";
      }
    }
  }
  // The reverse check: each span before the dash in a reference section counts as a class name, so
  // putting anything else there in backticks fails here.
  for (const auto& [name, entry] : byClass)
    EXPECT_EQ(listed.count(name), 1u) << "docs/SCRIPTING.md line " << entry->line << " describes `" << name
                                      << "`, which `orv-player api` does not list";
}

}  // namespace
