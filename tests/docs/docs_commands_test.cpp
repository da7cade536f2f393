// The commands the documentation shows, run: every fenced block whose info
// string is "sh runnable", command by command, in a fresh folder per page
// that holds build/release (this build) and demo/ as the repository does. A
// command expects exit 0 unless it ends with "# exits N".

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using orv::test::RunProcess;
using orv::test::TempDir;

// Compared with the whole line, so a fence with trailing spaces or further words does not open a
// runnable block.
constexpr std::string_view kRunnableFence = "```sh runnable";

// The text is the command after continuation lines are joined; the line is the 1-based number of
// its first line, for failure messages.
struct Command {
  std::string text;
  int line = 0;
  int expected_exit = 0;
};

struct Page {
  fs::path path;
  std::vector<Command> commands;
};

// A file that cannot be opened gives an empty list and no error, so callers that index into the
// result must check its size first.
std::vector<std::string> Lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The last marker in the text counts, and 8 is the length of "# exits ": a command ending in "#
// exits 2" gives 2. A marker with no number after it makes std::stoi throw. The marker can stay in
// the command, since bash takes it as a comment.
int ExpectedExit(const std::string& command) {
  const auto at = command.rfind("# exits ");
  return at == std::string::npos ? 0 : std::stoi(command.substr(at + 8));
}

// Walks the page with one flag, inside. Outside a runnable block lines are ignored until the
// fence; inside, each line that is neither blank nor a comment starts a command.
Page ReadPage(const fs::path& path) {
  Page page{path, {}};
  const auto lines = Lines(path);
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!inside) {
      inside = line == kRunnableFence;
      continue;
    }
    if (line.starts_with("```")) {
      inside = false;
      continue;
    }
    if (line.empty() || line.starts_with("#")) continue;
    // The line number is taken before the loop below moves i on, so it points at the first line of
    // a continued command.
    Command command{line, static_cast<int>(i + 1)};
    while (command.text.ends_with("\\") && i + 1 < lines.size()) command.text.pop_back(), command.text += lines[++i];
    // Read after joining, because the marker may stand on the last continuation line.
    command.expected_exit = ExpectedExit(command.text);
    page.commands.push_back(std::move(command));
  }
  // An unclosed block would turn the prose after it into commands, so it is reported as a failure
  // of the page.
  EXPECT_FALSE(inside) << path << ": a runnable block is not closed";
  return page;
}

std::vector<Page> DocumentedPages() {
  std::vector<fs::path> paths{orv::test::SourcePath("README.md")};
  for (const auto& entry : fs::directory_iterator(orv::test::SourcePath("docs")))
    if (entry.path().extension() == ".md") paths.push_back(entry.path());
  // Directory iteration has no fixed order; sorting makes the pages run in the same order each
  // time.
  std::sort(paths.begin(), paths.end());
  std::vector<Page> pages;
  for (const auto& path : paths) pages.push_back(ReadPage(path));
  return pages;
}

// Wraps text in single quotes for bash. A quote inside closes the string, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TEST(DocsCommandsTest, EveryRunnableCommandRunsAsDocumented) {
  int total = 0;
  for (const Page& page : DocumentedPages()) {
    if (page.commands.empty()) continue;
    // The folder lasts for one page, so later commands can use files that earlier ones wrote, and
    // pages do not see each other's output.
    const TempDir dir("orv-docs");
    fs::create_directories(dir / "build");
    fs::create_directory_symlink(orv::test::BinaryPath(""), dir / "build/release");
    fs::create_directory_symlink(orv::test::SourcePath("demo"), dir / "demo");
    fs::create_directories(dir / "home");
    for (const Command& command : page.commands) {
      ++total;
      // Each command gets its own bash, so a cd or a variable does not carry over to the next.
      // HOME and the XDG folders point into the temporary folder to keep programs away from the
      // user's own data. After 120 seconds timeout ends the command with status 124, and pipefail
      // keeps a failing program in a pipe from being hidden by the last one.
      const auto run = RunProcess("timeout", {"120", "env", "HOME=" + (dir / "home").string(),
                                              "XDG_DATA_HOME=" + (dir / "home/.local/share").string(),
                                              "XDG_CACHE_HOME=" + (dir / "home/.cache").string(), "bash", "-o",
                                              "pipefail", "-c", "cd " + Quoted(dir.str()) + " && " + command.text});
      EXPECT_EQ(run.exitCode, command.expected_exit)
          << page.path.filename().string() << ":" << command.line << ": " << command.text << "\n"
          << run.out << run.err;
    }
  }
  // README's own and each program's commands are there to be run.
  EXPECT_GE(total, 10);
}

// The first block of README holds the two opening commands and nothing else.
TEST(DocsCommandsTest, ReadmeOpensWithTheTwoCommands) {
  const auto lines = Lines(orv::test::SourcePath("README.md"));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "```sh");
  EXPECT_TRUE(lines[1].starts_with("bash scripts/demo ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("bash scripts/test ")) << lines[2];
  EXPECT_EQ(lines[3], "```");
}

// Every option that --help lists, of every program and command, is named in PROGRAMS.md.
TEST(DocsCommandsTest, ProgramsPageNamesEveryOption) {
  const std::string page = orv::test::ReadFile(orv::test::SourcePath("docs/PROGRAMS.md"));
  const std::string player = orv::test::BinaryPath("apps/orv-player/orv-player").string();
  const std::string pack = orv::test::BinaryPath("apps/orv-pack/orv-pack").string();
  // The first element is the program and the rest its arguments; --help is appended to each call.
  const std::vector<std::vector<std::string>> calls = {{player},          {player, "run"},   {pack, "build"},
                                                       {pack, "encrypt"}, {pack, "bundles"}, {pack, "package"},
                                                       {pack, "inspect"}};
  for (const auto& call : calls) {
    std::vector<std::string> args(call.begin() + 1, call.end());
    args.push_back("--help");
    const auto help = RunProcess(call.front(), args);
    ASSERT_EQ(help.exitCode, 0) << call.front();
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
      const auto at = line.find("--");
      // Keeps lines that are indented by two spaces and have "--" at column 6 at the latest, which
      // covers "  --fps" and "  -o, --out". A "--" further right belongs to a description.
      if (line.rfind("  ", 0) != 0 || at == std::string::npos || at > 6) continue;
      // Cuts at the first space or comma: "  --fps N" gives "--fps". With neither present, substr
      // runs to the end of the line.
      const std::string option = line.substr(at, line.find_first_of(" ,", at) - at);
      if (option == "--help" || (option == "--version" && call.size() == 1)) continue;
      // Just the opening backtick is part of the search, so an option shown together with its
      // value still counts as named.
      EXPECT_NE(page.find("`" + option), std::string::npos)
          << option << " of " << fs::path(call.front()).filename().string() << " " << (call.size() > 1 ? call[1] : "")
          << " is not in docs/PROGRAMS.md";
    }
  }
}

}  // namespace
