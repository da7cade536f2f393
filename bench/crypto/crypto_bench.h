/*
 * Set-up for the hash and XXTEA benchmarks, run before any timing.
 */
#pragma once
#include <filesystem>

namespace orv::bench {

void SetUpHashFile(const std::filesystem::path& folder);
void SetUpXxteaScript();
double XxteaScriptBytes();

}  // namespace orv::bench
