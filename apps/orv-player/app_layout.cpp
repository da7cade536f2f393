/*
 * Works out which platform the app is played as, who it is and where its folders are, then creates
 * the data and cache folders. BuildLayout first settles the platform from the package on disk and
 * the requested option, then reads the package's identity, and last derives the default folders
 * from the product name found there. A failure at any of these steps ends in no layout and a
 * message in `error`.
 */
#include "app_layout.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "engine/package_identity.h"

namespace orvplayer {
namespace {

namespace fs = std::filesystem;

// An empty variable counts as unset. With HOME=/home/user and the variable unset, ".local/share"
// gives /home/user/.local/share; without a usable HOME the folder goes under /tmp.
std::string XdgFolder(const char* variable, const char* fallback_under_home) {
  if (const char* value = std::getenv(variable); value && *value) return value;
  const char* home = std::getenv("HOME");
  return (fs::path(home && *home ? home : "/tmp") / fallback_under_home).string();
}

// A stable identifier of this machine for the device report (hashed before it is logged).
std::string MachineIdentifier() {
  // The first file that yields text wins; one that is missing, unreadable or empty passes the turn
  // to the next, and after both the host name is used.
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::error_code ec;
    if (fs::exists(path, ec)) {
      std::FILE* f = std::fopen(path, "rb");
      if (!f) continue;
      char buffer[64] = {};
      const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
      std::fclose(f);
      std::string id(buffer, n);
      while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
      if (!id.empty()) return id;
    }
  }
  // Zeroed, with the last byte kept out of the call, so a host name cut to fit still ends in a
  // null character.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return host;
}

// The platform the package is played as, or none with the reason in `error`.
std::optional<engine::RuntimePlatform> PackagePlatform(const LayoutOptions& options, const fs::path& package,
                                                       std::string& error) {
  std::error_code ec;
  // The error_code form does not throw. For a missing path both flags below are false, and the
  // status still tells missing from present.
  const auto status = fs::status(package, ec);
  const bool is_folder = fs::is_directory(status);
  const bool is_file = fs::is_regular_file(status);
  const std::string named = "[" + options.package + "]";
  // Nothing was requested, so the kind of package decides.
  if (!options.platform) {
    if (is_file) return engine::RuntimePlatform::Android;
    if (is_folder) return engine::RuntimePlatform::LinuxPlayer;
    // Something that exists but is neither kind, such as a socket or a device, gets its own
    // message.
    error = fs::exists(status) ? "the package " + named + " is neither a package file nor a package folder"
                               : "no package at " + named +
                                     ": --package takes a package file (played as android) or a package folder "
                                     "(played as linux), as orv-pack package makes them";
    return std::nullopt;
  }
  // A requested platform must agree with the kind of package. A mismatch is refused with a hint at
  // the option to change, not silently played as the other platform.
  if (*options.platform == engine::RuntimePlatform::Android) {
    if (is_file) return options.platform;
    error = is_folder ? "the package " + named +
                            " is a folder; --platform android plays a package file (leave --platform out to play "
                            "the folder as linux)"
                      : "no package file at " + named +
                            ": --platform android looks for a package file made by orv-pack package";
    return std::nullopt;
  }
  // Any requested platform other than Android ends up here and needs a folder.
  if (is_folder) return options.platform;
  error = is_file ? "the package " + named +
                        " is a file; --platform linux plays a package folder (leave --platform out to play the file "
                        "as android)"
                  : "no package folder at " + named +
                        ": --platform linux looks for a folder made by orv-pack package --folder";
  return std::nullopt;
}

}  // namespace

std::optional<engine::AppLayout> BuildLayout(const LayoutOptions& options, std::string& error) {
  engine::AppLayout layout;
  // This stands only when there is no package; otherwise PackagePlatform's answer replaces it
  // below.
  layout.platform = options.platform.value_or(engine::RuntimePlatform::LinuxPlayer);
  layout.is_development_build = options.development_build;
  layout.device.unique_identifier = MachineIdentifier();

  if (!options.package.empty()) {
    std::error_code ec;
    // The layout keeps this path, so it is made absolute to stay valid if the working directory
    // changes. Messages quote the path as it was typed.
    const fs::path package = fs::absolute(options.package, ec);
    const auto platform = PackagePlatform(options, package, error);
    if (!platform) return std::nullopt;
    layout.platform = *platform;
    std::string identity_error;
    auto identity = engine::ReadPackageIdentity(package.string(), &identity_error);
    if (!identity) {
      error = "cannot read the identity of the package [" + options.package + "]: " + identity_error;
      return std::nullopt;
    }
    layout.product_name = identity->product_name;
    layout.identifier = identity->identifier;
    layout.version = identity->version_name;
    layout.data_path = package.string();
    layout.streaming_assets_path = layout.platform == engine::RuntimePlatform::Android
                                       ? "jar:file://" + package.string() + "!/assets"
                                       : (package / "assets").string();
  }

  // Has to follow the package block, because the default folders end in the product name read
  // there. A folder given by option is used as it is, with no product name added.
  layout.persistent_data_path =
      options.data_dir.empty() ? (fs::path(XdgFolder("XDG_DATA_HOME", ".local/share")) / layout.product_name).string()
                               : fs::absolute(options.data_dir).string();
  layout.temporary_cache_path = options.cache_dir.empty()
                                    ? (fs::path(XdgFolder("XDG_CACHE_HOME", ".cache")) / layout.product_name).string()
                                    : fs::absolute(options.cache_dir).string();
  // Folders that already exist are no error. When the second one fails, the first stays on disk.
  for (const std::string* folder : {&layout.persistent_data_path, &layout.temporary_cache_path}) {
    std::error_code ec;
    fs::create_directories(*folder, ec);
    if (ec) {
      error = "cannot create the folder [" + *folder + "]: " + ec.message();
      return std::nullopt;
    }
  }
  return layout;
}

}  // namespace orvplayer
