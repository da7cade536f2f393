#pragma once
// The file manifest "OrvProjectMainManifest.json": every file and zip package
// the update server offers, with its MD5, size and kind, and the files inside
// each package. The same form serves the server's manifest, the working copy
// (with the client's per-file marks), the installed current manifest and the
// copy inside the app package.
//
// JSON: members bind by exact name and are written in field order; unknown
// members are skipped at every level; absent ones keep their initial values
// (no text, 0, NONE, ORIGINAL); texts may be null. "Packages" and "Details"
// must be objects. A text that is not such JSON throws orv::ManifestParseError,
// as does one larger than kMaxJSONBytes or nested deeper than kMaxJSONDepth.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/InsertionOrderedMap.h"
#include "update/OrvDownloadFileInfo.h"
#include "update/OrvInPackageFileInfo.h"

class OrvDownloadFileManifest {
 public:
  static constexpr std::size_t kMaxJSONBytes = 64u << 20;
  static constexpr int kMaxJSONDepth = 64;

  std::int32_t serializedVersion = 0;
  std::optional<std::string> Version;
  std::optional<std::string> Hash;
  std::int64_t TotalSize = 0;
  orv::InsertionOrderedMap<std::vector<OrvInPackageFileInfo>> Packages;
  orv::InsertionOrderedMap<OrvDownloadFileInfo> Details;

  // Text with or without a leading byte-order mark.
  static OrvDownloadFileManifest FromJSON(std::string_view jsonStr);
  // UTF-8 bytes as the app package holds them: a leading byte-order mark is
  // not removed, so such bytes are not a manifest.
  static OrvDownloadFileManifest FromJSONBytes(std::span<const std::uint8_t> bytes);
  // Version "0.0.0", Hash "", everything else empty: one object shared by
  // every caller, which must not change it.
  static std::shared_ptr<const OrvDownloadFileManifest> GetEmptyManifest();

  // Compact without whitespace, or one member per line indented by four blanks.
  // SHA256 members are written only where a digest is present.
  std::string ToJSON(bool prettyPrint = false) const;

  // The first Details key or in-package File that would lead outside the
  // folder it is joined to, as "<what>[<path>] <reason>"; none when all are safe.
  std::optional<std::string> FindUnsafePath() const;
};
