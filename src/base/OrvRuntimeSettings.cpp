#include "base/OrvRuntimeSettings.h"

bool OrvRuntimeSettings::skipVantoCheck = false;
bool OrvRuntimeSettings::skipPhpUpdateBroadcast = false;
std::string OrvRuntimeSettings::caFile;
std::string OrvRuntimeSettings::updatePublicKey;
