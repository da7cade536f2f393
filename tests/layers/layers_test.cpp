// Every `#include "<folder>/..."` of src/, apps/ and tools/ must name the
// including folder's own library or one that src/layers.txt lets it reach;
// the library table of docs/ARCHITECTURE.md says the same as the graph.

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

// Both members are filled from the same lines. The map sorts its keys, so the order of the file
// survives only in the vector. The values are library names, not folders; FolderOfLibrary turns
// them into keys of the map.
struct Layers {
  std::vector<std::string> order;                        // folders as the file lists them
  std::map<std::string, std::vector<std::string>> uses;  // folder -> library names
};

// A line "src/a: b c" gives the folder src/a with the names b and c. Blank lines, # lines and
// lines without a colon are passed over. The folder is taken up to the colon without trimming, so
// it must start the line and touch the colon.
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
    // Extraction skips runs of blanks. With nothing after the colon the list stays empty, yet the
    // folder is still recorded, which marks it as known and using nothing.
    for (std::string name; deps >> name;) names.push_back(name);
    layers.order.push_back(folder);
    layers.uses[folder] = names;
  }
  return layers;
}

// Turns a name from the right of a colon into the folder form used on the left, so that the graph
// can be followed; demo-art is the one name that lives outside src.
std::string FolderOfLibrary(const std::string& name) { return name == "demo-art" ? "tools/demo-art" : "src/" + name; }

// The libraries a folder reaches: its own and, through the graph, every one below.
std::set<std::string> Reachable(const Layers& layers, const std::string& folder) {
  std::set<std::string> seen;
  std::vector<std::string> todo{folder};
  while (!todo.empty()) {
    const std::string current = todo.back();
    todo.pop_back();
    // A folder met before is not expanded again, so shared libraries cost nothing extra and the
    // walk ends even if the graph had a cycle.
    if (!seen.insert(current).second) continue;
    const auto it = layers.uses.find(current);
    // A folder without a line stays in the result but leads no further.
    if (it == layers.uses.end()) continue;
    for (const std::string& name : it->second) todo.push_back(FolderOfLibrary(name));
  }
  return seen;
}

// The folder of the graph a source file belongs to: src/<x>, apps/<x> or tools/<x>.
std::string OwningFolder(const fs::path& relative) {
  // "src/engine/log.h" gives "src/engine". The path must be relative and have at least two parts,
  // as both are read without a test for the end. A file lying directly in src would give its own
  // name as the second part.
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
  // The size is tested before front(), which must not be called on an empty string. Includes in
  // angle brackets end here too.
  if (directive != "#include" || target.size() < 2 || target.front() != '"') return {};
  const auto slash = target.find('/');
  // In "engine/log.h" with its opening quote the slash is at 7, so six characters from position 1
  // give engine. A quoted name without a slash gives an empty string.
  return slash == std::string::npos ? std::string() : target.substr(1, slash - 1);
}

TEST(LayersTest, GraphListsEachLibraryAfterEverythingItUses) {
  const Layers layers = ReadLayers();
  std::set<std::string> earlier;
  for (const std::string& folder : layers.order) {
    for (const std::string& name : layers.uses.at(folder)) {
      // Only folders of lines further up count, so a graph that passes has no cycles.
      EXPECT_TRUE(earlier.count(FolderOfLibrary(name)))
          << folder << " uses " << name << ", which is not listed above it";
    }
    // Added after its own uses were checked, so a library that names itself fails.
    earlier.insert(folder);
  }
  // The loop above sees only folders that are listed; this one starts from the disk and finds
  // those that are not.
  for (const auto& entry : fs::directory_iterator(orv::test::SourcePath("src"))) {
    if (!entry.is_directory()) continue;
    const std::string folder = "src/" + entry.path().filename().string();
    EXPECT_TRUE(layers.uses.count(folder)) << folder << " has no line in src/layers.txt";
  }
}

// The rows "| `orv_X` | `src/X...` | a, b | ... |" of the architecture page,
// in their order, with the libraries each says it uses.
std::vector<std::pair<std::string, std::vector<std::string>>> DocumentedLibraries() {
  std::vector<std::pair<std::string, std::vector<std::string>>> rows;
  std::istringstream in(orv::test::ReadFile(orv::test::SourcePath("docs/ARCHITECTURE.md")));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| `orv_", 0) != 0) continue;
    std::vector<std::string> cells;
    // Starts behind the leading bar and cuts at each following one, so text after the last bar is
    // dropped. "| `orv_a` | `src/a` | b, c | d |" gives four cells, still with their blanks.
    for (std::size_t at = 1, bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1)
      cells.push_back(line.substr(at, bar - at));
    if (cells.size() < 3) continue;
    const std::string& folderCell = cells[1];
    // The folder is what stands between the first two backticks of the second cell, so words after
    // it do not matter.
    const auto open = folderCell.find('`'), close = folderCell.find('`', open + 1);
    std::vector<std::string> uses;
    std::istringstream deps(cells[2]);
    for (std::string name; std::getline(deps, name, ',');) {
      name.erase(0, name.find_first_not_of(' '));
      // For a name of blanks alone the line above has erased everything; the search then gives
      // npos, and npos + 1 wraps to 0, a valid place to erase from in an empty string.
      name.erase(name.find_last_not_of(' ') + 1);
      // A lone en dash in the cell means that the library uses none.
      if (!name.empty() && name != "\u2013") uses.push_back(name);
    }
    std::sort(uses.begin(), uses.end());
    rows.emplace_back(folderCell.substr(open + 1, close - open - 1), uses);
  }
  return rows;
}

TEST(LayersTest, TheArchitecturePageListsTheLibrariesAsTheGraphDoes) {
  const Layers layers = ReadLayers();
  const auto documented = DocumentedLibraries();
  // Every library of src/ has its row; the programs' own libraries may.
  auto hasRow = [&documented](const std::string& folder) {
    return std::any_of(documented.begin(), documented.end(), [&](const auto& row) { return row.first == folder; });
  };
  std::vector<std::pair<std::string, std::vector<std::string>>> graph;
  for (const std::string& folder : layers.order) {
    // A folder outside src takes part only if the page has a row for it. One inside src is kept
    // even without a row, so that the comparison below fails for it.
    if (folder.rfind("src/", 0) != 0 && !hasRow(folder)) continue;
    std::vector<std::string> uses = layers.uses.at(folder);
    std::sort(uses.begin(), uses.end());
    graph.emplace_back(folder, uses);
  }
  // The uses are sorted on both sides, so their order on the page is free, but the rows themselves
  // must follow the order of src/layers.txt.
  EXPECT_EQ(documented, graph);
}

TEST(LayersTest, EveryIncludeOfOursStaysInsideTheGraph) {
  const Layers layers = ReadLayers();
  // Names that count as ours when they open an include path; includes starting with another folder
  // are ignored below.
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
      // Ends the test at the first unknown folder, because without a line in the graph each
      // include of another library would be reported as well.
      ASSERT_TRUE(layers.uses.count(folder)) << relative << ": " << folder << " has no line in src/layers.txt";
      const std::set<std::string> reachable = Reachable(layers, folder);
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        const std::string library = IncludedFolder(line);
        // Ordinary lines come back as an empty string, which is no folder name, so they leave here
        // too.
        if (!libraries.count(library)) continue;
        ++checked;
        // Including from the own folder passes because Reachable puts the starting folder into its
        // result.
        EXPECT_TRUE(reachable.count("src/" + library)) << relative.string() << ":" << number << " includes " << library
                                                       << "/, which " << folder << " may not use (src/layers.txt)";
      }
    }
  }
  EXPECT_GT(checked, 500);  // the walk found the code
}

}  // namespace
