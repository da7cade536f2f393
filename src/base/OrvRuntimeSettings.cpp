/*
 * Gives the process-wide settings the values they hold until something changes them.
 */
#include "base/OrvRuntimeSettings.h"

bool OrvRuntimeSettings::skipVantoCheck = false;
bool OrvRuntimeSettings::skipPhpUpdateBroadcast = false;
bool OrvRuntimeSettings::useBallShader = false;
double OrvRuntimeSettings::luaCallTimeLimitSeconds = 5.0;
// 1 GiB, or 1073741824 bytes; the first factor makes the whole product std::size_t.
std::size_t OrvRuntimeSettings::luaMemoryLimitBytes = std::size_t{1024} * 1024 * 1024;
std::string OrvRuntimeSettings::caFile;
std::string OrvRuntimeSettings::updatePublicKey;
