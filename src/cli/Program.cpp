/*
 * Takes a command line from parsing to an exit code. While CLI11 parses, a matched subcommand only
 * records itself in chosen_ and chosen_action_; Run calls the recorded action, or the default one,
 * after the parse has succeeded. Parse errors are reworded by matching the text CLI11 gives them,
 * and a text that matches no known pattern is passed on as it is.
 */
#include "cli/Program.h"

#include <cstdio>
#include <sstream>

namespace orv::cli {
namespace {

// CLI11's texts say what went wrong in its own words; these say it in ours.
std::string AfterColon(const std::string& text) {
  const auto colon = text.find(": ");
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The accept-all filter makes CLI11 list the declared subcommands; without a filter, as in Run,
// get_subcommands returns those seen on the command line.
std::string CommandNames(const CLI::App& app) {
  std::string names;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
    names += (names.empty() ? "" : ", ") + sub->get_name();
  return names;
}

}  // namespace

// name_ is declared before app_, so it already holds the name when app_ is built from it; the
// parameter has been moved from by then.
Program::Program(std::string name, std::string description)
    : name_(std::move(name)), app_(std::move(description), name_) {
  app_.set_version_flag("--version", name_ + " " + ORV_VERSION, "Print the version and exit");
}

CLI::App* Program::AddCommand(const std::string& name, const std::string& description, Action action) {
  CLI::App* sub = app_.add_subcommand(name, description);
  // The callback captures this, so the program must stay at its address, which the deleted copies
  // help to ensure. Storing the action instead of calling it lets a later parse error be reported
  // before any work starts.
  sub->parse_complete_callback([this, sub, action = std::move(action)] {
    chosen_ = sub;
    chosen_action_ = action;
  });
  return sub;
}

std::string Program::CommandPath() const {
  std::string path;
  // Walks up from the chosen command, putting each name in front: "render" in a program called
  // "tool" gives "tool render". With nothing chosen, the bare program name is left.
  for (const CLI::App* app = chosen_; app && app != &app_; app = app->get_parent()) path = " " + app->get_name() + path;
  return name_ + path;
}

std::string Program::Describe(const CLI::ParseError& error) const {
  const std::string text = error.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
    const auto words = Words(AfterColon(text));
    const std::string first = words.empty() ? text : words.front();
    if (first.starts_with("-")) return "unknown option " + first;
    if (!chosen_ && !CommandNames(app_).empty())
      return "unknown command " + first + "; the commands are " + CommandNames(app_);
    return "unexpected argument " + first;
  }
  if (dynamic_cast<const CLI::RequiredError*>(&error)) {
    if (text.starts_with("Requires at least") && text.ends_with("subcommands"))
      return "a command is required: " + CommandNames(app_);
    return text;
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
    const auto colon = text.find(':');
    // A text like "--fps: 1 required INT missing" becomes "--fps needs a value".
    if (text.find(" required ") != std::string::npos && text.ends_with(" missing") && colon != std::string::npos)
      return text.substr(0, colon) + " needs a value";
    return text;
  }
  if (dynamic_cast<const CLI::ValidationError*>(&error)) {
    // Our validators say "must ...": "--fps must be between 1 and 1000, not 0".
    const auto colon = text.find(": must ");
    if (colon != std::string::npos) return text.substr(0, colon) + text.substr(colon + 1);
    return text;
  }
  if (dynamic_cast<const CLI::ConversionError*>(&error)) {
    const std::string prefix = "Could not convert: ";
    if (text.starts_with(prefix)) {
      const std::string rest = text.substr(prefix.size());
      const auto equals = rest.find(" = ");
      if (equals != std::string::npos)
        return rest.substr(0, equals) + " cannot take the value " + rest.substr(equals + 3);
    }
    return text;
  }
  return text;
}

int Program::ReportUsageError(const std::string& message) const {
  std::fprintf(stderr, "%s: %s (see %s --help)\n", name_.c_str(), message.c_str(), CommandPath().c_str());
  return kBadInputExitCode;
}

int Program::Run(int argc, const char* const* argv) {
  try {
    app_.parse(argc, argv);
  } catch (const CLI::Success& success) {
    // Success derives from ParseError, so it has to be caught first; otherwise --help would be
    // reported as a usage error.
    return app_.exit(success);
  } catch (const CLI::ParseError& error) {
    // The deepest command reached so far names the --help to read.
    for (const CLI::App* app = &app_;;) {
      // A command whose own parse failed may not have reached its callback, so chosen_ is worked
      // out again from the subcommands CLI11 had entered.
      const auto subs = app->get_subcommands();
      if (subs.empty()) break;
      app = chosen_ = subs.front();
    }
    // A missing argument is often the consequence of an unknown option: name that one.
    const CLI::App& deepest = chosen_ ? *chosen_ : app_;
    for (const std::string& arg : deepest.remaining())
      if (arg.size() > 1 && arg.starts_with("-") && !dynamic_cast<const CLI::ExtrasError*>(&error))
        return ReportUsageError("unknown option " + arg);
    return ReportUsageError(Describe(error));
  }
  const Action& action = chosen_ ? chosen_action_ : default_action_;
  if (!action) return ReportUsageError("a command is required: " + CommandNames(app_));
  try {
    // UsageError and BadInput are std::exceptions too, so their handlers must stay ahead of the
    // general one to keep exit code 2.
    return action();
  } catch (const UsageError& error) {
    return ReportUsageError(error.what());
  } catch (const BadInput& error) {
    std::fprintf(stderr, "%s: %s\n", CommandPath().c_str(), error.what());
    return kBadInputExitCode;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", CommandPath().c_str(), error.what());
    return kFailureExitCode;
  }
}

}  // namespace orv::cli
