#pragma once
// Joins path pieces with "/" and creates folders; failures become error lines
// and a false result, never exceptions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OrvPathHelper {
 public:
  static constexpr std::string_view TAG = "OrvPathHelper";

  // An absent piece is std::nullopt; it behaves like an empty one.
  static std::string Combine(std::string_view a, std::string_view b);
  static std::string Combines(const std::vector<std::optional<std::string>>& parts);
  static std::string Combines(const std::vector<std::string>& parts);
  static std::optional<std::string> ReplaceSeparator(const std::optional<std::string>& path);
  static std::string ReplaceSeparator(std::string_view path);
  static bool EnsureDirectory(std::string_view dirPath);
  static bool EnsureParentDirectory(std::string_view path);
};
