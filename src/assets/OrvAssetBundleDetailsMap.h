#pragma once
// The manifest's map from bundle name to details: exact keys, enumerated in
// insertion order (for a manifest read from a file, the order of the file).

#include "assets/OrvAssetBundleDetails.h"
#include "base/InsertionOrderedMap.h"

class OrvAssetBundleDetailsMap : public orv::InsertionOrderedMap<OrvAssetBundleDetails> {};
