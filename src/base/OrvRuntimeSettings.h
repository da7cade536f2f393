#pragma once
// Process-wide flags that scripts read and write. Kept in the base library
// because the asset module, below the bootstrap, reads skipVantoCheck.

#include <string>

class OrvRuntimeSettings {
 public:
  // A bundle manifest that cannot be found is reported as a warning, not an error.
  static bool skipVantoCheck;
  // Read by scripts only.
  static bool skipPhpUpdateBroadcast;
  // PEM file of the certificate authorities that HTTPS requests of the
  // downloaders and scripts trust; empty: the system's.
  static std::string caFile;
  // Ed25519 public key (Base64 of its 32 bytes, or a PEM block) that the
  // update server's manifest must be signed with; empty: manifests are not
  // signed. The key is a setting, never built into the code.
  static std::string updatePublicKey;

  // Runs during module initialisation; the flags keep their values.
  static void InitSettings() {}
};
