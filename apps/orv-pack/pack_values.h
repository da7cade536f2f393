#pragma once
// The forms of orv-pack's option values, as command-line checks: a wrong
// value is a usage error that says what form was expected.

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace orvpack {

// Build targets a bundle manifest may name: the platforms the player knows
// and the desktop ones of the build pipeline.
const std::vector<std::string>& KnownTargets();

// "com.quarvel.orvgame": two or more parts joined by dots, each a letter
// followed by letters, digits or underscores (Android's rule).
bool IsPackageIdentifier(const std::string& text);
// A name that is one path part: no "/" or "\", not "." or "..", no control
// characters, no leading or trailing space, at most 100 characters.
bool IsPlainName(const std::string& text);
// Two to four dot-separated whole numbers, as the start-up repair compares them.
bool IsBundleVersion(const std::string& text);
// One to four dot-separated whole numbers, then optionally "-" or "+" and a
// tag of letters, digits and dots ("1.0.12", "2.1-beta.3").
bool IsVersionName(const std::string& text);

CLI::Validator PackageIdentifier();
CLI::Validator PlainName();
CLI::Validator BundleVersion();
CLI::Validator VersionName();

}  // namespace orvpack
