// The bundle manifest "OrvAssetBundleMainManifest.json" of a download. What
// parses answers every query and writes back to a text that reads the same.

#include <cstddef>
#include <cstdint>
#include <span>

#include "assets/ManifestParseError.h"
#include "assets/OrvAssetBundleManifest.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OrvAssetBundleManifest manifest;
  try {
    manifest = OrvAssetBundleManifest::FromJSONBytes(std::span(data, size));
  } catch (const orv::ManifestParseError&) {
    return 0;
  }
  for (const std::string& name : manifest.GetAllAssetBundles()) {
    manifest.GetAllDependencies(name);
    manifest.GetAssetBundleHash(name);
  }
  const std::string text = manifest.ToString();
  manifest.ToJSON(true);
  const OrvAssetBundleManifest again = OrvAssetBundleManifest::FromJSON(manifest.ToJSON(false));
  ORV_FUZZ_CHECK(again.ToString() == text);
  return 0;
}
