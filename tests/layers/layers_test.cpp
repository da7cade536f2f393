// Every `#include "<folder>/..."` of src/, apps/ and tools/ must name the
// including folder's own library or one that src/layers.txt lets it reach.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

struct Layers {
  std::vector<std::string> order;                        // folders as the file lists them
  std::map<std::string, std::vector<std::string>> uses;  // folder -> library names
};

Layers ReadLayers() {
  Layers layers;
  std::istringstream in(orv::test::ReadFile(orv::test::SourcePath("src/layers.txt")));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string folder = line.substr(0, colon);
    std::istringstream deps(line.substr(colon + 1));
    std::vector<std::string> names;
    for (std::string name; deps >> name;) names.push_back(name);
    layers.order.push_back(folder);
    layers.uses[folder] = names;
  }
  return layers;
}

std::string FolderOfLibrary(const std::string& name) { return name == "demo-art" ? "tools/demo-art" : "src/" + name; }

// The libraries a folder reaches: its own and, through the graph, every one below.
std::set<std::string> Reachable(const Layers& layers, const std::string& folder) {
  std::set<std::string> seen;
  std::vector<std::string> todo{folder};
  while (!todo.empty()) {
    const std::string current = todo.back();
    todo.pop_back();
    if (!seen.insert(current).second) continue;
    const auto it = layers.uses.find(current);
    if (it == layers.uses.end()) continue;
    for (const std::string& name : it->second) todo.push_back(FolderOfLibrary(name));
  }
  return seen;
}

// The folder of the graph a source file belongs to: src/<x>, apps/<x> or tools/<x>.
std::string OwningFolder(const fs::path& relative) {
  auto part = relative.begin();
  const std::string top = part->string();
  ++part;
  return top + "/" + part->string();
}

// "engine" for `#include "engine/log.h"`; empty for any other line.
std::string IncludedFolder(const std::string& line) {
  std::istringstream in(line);
  std::string directive, target;
  in >> directive >> target;
  if (directive != "#include" || target.size() < 2 || target.front() != '"') return {};
  const auto slash = target.find('/');
  return slash == std::string::npos ? std::string() : target.substr(1, slash - 1);
}

TEST(LayersTest, GraphListsEachLibraryAfterEverythingItUses) {
  const Layers layers = ReadLayers();
  std::set<std::string> earlier;
  for (const std::string& folder : layers.order) {
    for (const std::string& name : layers.uses.at(folder)) {
      EXPECT_TRUE(earlier.count(FolderOfLibrary(name)))
          << folder << " uses " << name << ", which is not listed above it";
    }
    earlier.insert(folder);
  }
  for (const auto& entry : fs::directory_iterator(orv::test::SourcePath("src"))) {
    if (!entry.is_directory()) continue;
    const std::string folder = "src/" + entry.path().filename().string();
    EXPECT_TRUE(layers.uses.count(folder)) << folder << " has no line in src/layers.txt";
  }
}

TEST(LayersTest, EveryIncludeOfOursStaysInsideTheGraph) {
  const Layers layers = ReadLayers();
  std::set<std::string> libraries;
  for (const auto& entry : fs::directory_iterator(orv::test::SourcePath("src"))) {
    if (entry.is_directory()) libraries.insert(entry.path().filename().string());
  }
  const fs::path root = orv::test::SourcePath("");
  int checked = 0;
  for (const char* top : {"src", "apps", "tools"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".inc")) continue;
      const fs::path relative = fs::relative(entry.path(), root);
      const std::string folder = OwningFolder(relative);
      ASSERT_TRUE(layers.uses.count(folder)) << relative << ": " << folder << " has no line in src/layers.txt";
      const std::set<std::string> reachable = Reachable(layers, folder);
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        const std::string library = IncludedFolder(line);
        if (!libraries.count(library)) continue;
        ++checked;
        EXPECT_TRUE(reachable.count("src/" + library)) << relative.string() << ":" << number << " includes " << library
                                                       << "/, which " << folder << " may not use (src/layers.txt)";
      }
    }
  }
  EXPECT_GT(checked, 500);  // the walk found the code
}

}  // namespace
