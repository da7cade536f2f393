/*
 * Locates and reads files shipped with the app in one of two ways, chosen by the platform at each
 * call: on Android by an archive path or through the plug-in, elsewhere as plain files under the
 * streaming-assets path.
 */
#include "assets/InstalledPackage.h"

#include <filesystem>
#include <stdexcept>

#include "base/OrvPathHelper.h"
#include "engine/application.h"
#include "engine/whole_file.h"
#include "platform/CallAndroid.h"

namespace orv {
namespace {

bool PackageIsArchive() { return engine::Application::platform() == engine::RuntimePlatform::Android; }

}  // namespace

std::string InnerBundlePath(std::string_view folder, std::string_view name) {
  if (PackageIsArchive())
    return OrvPathHelper::Combines(
        std::vector<std::string>{engine::Application::dataPath() + "!assets", std::string(folder), std::string(name)});
  return OrvPathHelper::Combines(
      std::vector<std::string>{engine::Application::streamingAssetsPath(), std::string(folder), std::string(name)});
}

std::optional<std::vector<std::uint8_t>> ReadInnerFile(std::string_view folder, std::string_view name) {
  // The plug-in gets folder and name alone, without the "!assets" prefix that InnerBundlePath puts
  // in front.
  if (PackageIsArchive()) return CallAndroid::GetBytesFromAssets(OrvPathHelper::Combine(folder, name));
  const std::string path = OrvPathHelper::Combines(
      std::vector<std::string>{engine::Application::streamingAssetsPath(), std::string(folder), std::string(name)});
  std::error_code ec;
  // A missing path, a folder and a failed check all give nullopt; only a regular file goes on to
  // the read, where a failure throws.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  // As on Android, a file that is there but cannot be read is a failure, not "missing".
  if (const engine::FileStatus status = engine::ReadWholeFile(path, bytes); status.failed())
    throw std::runtime_error("cannot read " + path + ": " + status.reason());
  return bytes;
}

}  // namespace orv
