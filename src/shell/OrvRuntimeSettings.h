#pragma once
// The runtime flags live in the base library, where the asset module reads
// them; scripts and the bootstrap reach the same two variables through here.
#include "shell/base/OrvRuntimeSettings.h"
