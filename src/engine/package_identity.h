#pragma once
// The installed package's identity, kept in "orv-package.properties" at the
// package's root (a Java properties file in UTF-8, read by the Java side too):
//   identifier=com.quarvel.orvgame
//   versionCode=12
//   versionName=1.0.12
//   productName=OrvGame

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct PackageIdentity {
  static constexpr std::string_view kFileName = "orv-package.properties";

  std::string identifier;
  std::int32_t version_code = 0;
  std::string version_name;
  std::string product_name;

  std::string ToProperties() const;
  // None (error says why) when a key is missing or versionCode is not a number.
  static std::optional<PackageIdentity> FromProperties(std::string_view text, std::string* error);

  friend bool operator==(const PackageIdentity&, const PackageIdentity&) = default;
};

// Reads the identity of a package: a zip archive, or a folder laid out the same way.
std::optional<PackageIdentity> ReadPackageIdentity(const std::string& package_path, std::string* error);

}  // namespace engine
