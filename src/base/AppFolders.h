#pragma once
// The folders the app may change on its own: the persistent data folder and
// the temporary cache. Paths that arrive from outside (the journal, scripts,
// manifests) are checked here before anything acts on them, so a hostile or
// damaged entry cannot empty or move a folder elsewhere on the device.

#include <optional>
#include <string>
#include <string_view>

namespace orv {

// Why path must not be acted on, or none when it is one of the app's folders
// or lies inside one. A relative path is refused (it would depend on the
// working directory); links along the path, the last part included, are
// followed, so a link that leads out counts as outside. The app's folders
// are resolved the same way.
std::optional<std::string> OutsideAppFolders(std::string_view path);

}  // namespace orv
