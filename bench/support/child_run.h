#pragma once
// A program run to its end by a benchmark, as a peer or as our own side.

#include <string>
#include <vector>

namespace orv::bench {

struct ChildRun {
  double seconds = 0;
  int exitCode = -1;
  long maxRssKiB = 0;
};

// Runs args[0] (a path, or a name looked up on PATH) with the rest as its
// arguments, stdout to outPath and stderr dropped; its wall time from the
// spawn to the reap, exit code (-1 when it could not start or a signal ended
// it) and peak resident memory.
ChildRun RunChild(const std::vector<std::string>& args, const std::string& outPath = "/dev/null");

}  // namespace orv::bench
