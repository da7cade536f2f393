#pragma once
// `orv-player api [--json]`: everything scripts reach, as GameGenConfig lists
// it: each class by its script name with its members, and the callback
// shapes. Prints to stdout; returns the exit code.

namespace orvplayer {

int PrintScriptApi(bool json);

}  // namespace orvplayer
