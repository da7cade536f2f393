#pragma once
// The places bundles are looked for, named as a user knows them (the update
// folder, the package), for the lines that say where something was found or
// where it was looked for.

#include <string>
#include <string_view>

class OrvAssetModule;

namespace orv {

// True when the app has an installed package (a player run without one has none).
bool HasInstalledPackage();

// "the update folder [/data/P/Updates]", "the folder [/x]" for another outer
// folder, "the package [/p/assets/OrvBundles]" for an inner one.
std::string DescribeOuterFolder(std::string_view folder);
std::string DescribeInnerFolder(std::string_view folder);

// Every place in search order, joined: "the update folder [...], then the package [...]".
std::string DescribeBundleSearchPlaces(OrvAssetModule& module);

}  // namespace orv
