// The update server's file manifest "OrvProjectMainManifest.json", as a bad
// server or a damaged download hands it over. What parses writes back to a
// text that parses to the same manifest.

#include <cstddef>
#include <cstdint>
#include <span>

#include "assets/ManifestParseError.h"
#include "fuzz_check.h"
#include "update/OrvDownloadFileManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OrvDownloadFileManifest manifest;
  try {
    manifest = OrvDownloadFileManifest::FromJSONBytes(std::span(data, size));
  } catch (const orv::ManifestParseError&) {
    return 0;
  }
  const std::string text = manifest.ToJSON(false);
  manifest.ToJSON(true);
  ORV_FUZZ_CHECK(OrvDownloadFileManifest::FromJSON(text).ToJSON(false) == text);
  return 0;
}
