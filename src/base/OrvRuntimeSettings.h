#pragma once
#include <cstddef>

// Process-wide flags that scripts read and write. Kept in the base library
// because the asset module, below the bootstrap, reads skipVantoCheck.

#include <string>

class OrvRuntimeSettings {
 public:
  // A bundle manifest that cannot be found is reported as a warning, not an error.
  static bool skipVantoCheck;
  // Read by scripts only.
  static bool skipPhpUpdateBroadcast;
  // Read by scripts only: draw the balls with the ball shader (BilliardsRenderProxy)
  // instead of repainting their textures in software.
  static bool useBallShader;
  // PEM file of the certificate authorities that HTTPS requests of the
  // downloaders and scripts trust; empty: the system's.
  static std::string caFile;
  // Ed25519 public key (Base64 of its 32 bytes, or a PEM block) that the
  // update server's manifest must be signed with; empty: manifests are not
  // signed. The key is a setting, never built into the code.
  static std::string updatePublicKey;

  // Limits of the Lua environment, read when it is created; scripts can read
  // them but not lift them. Seconds a single call from the engine into Lua
  // may run before it is ended with a Lua error (0: no limit).
  static double luaCallTimeLimitSeconds;
  // Bytes the scripts' heap may hold (0: no cap).
  static std::size_t luaMemoryLimitBytes;

  // Runs during module initialisation; the flags keep their values.
  static void InitSettings() {}
};
