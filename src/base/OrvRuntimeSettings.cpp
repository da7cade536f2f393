#include "base/OrvRuntimeSettings.h"

bool OrvRuntimeSettings::skipVantoCheck = false;
bool OrvRuntimeSettings::skipPhpUpdateBroadcast = false;
bool OrvRuntimeSettings::useBallShader = false;
std::string OrvRuntimeSettings::caFile;
std::string OrvRuntimeSettings::updatePublicKey;
