#pragma once
// The same work measured on one worker, on N threads of this process and in N
// processes forked from it (each one thread), so a benchmark can tell what
// threads lose to each other inside one process from what the machine loses
// when all its cores run. Every worker takes the next item from one counter
// (in shared memory for the processes); the clock starts once every worker
// is ready and stops when the last one is done.

#include <functional>
#include <vector>

namespace orv::bench {

// work(k) for k in [0, items); items per second.
using Work = std::function<void(int k)>;
// Runs in each worker before the clock starts (worker 0 to N - 1).
using WorkerSetUp = std::function<void(unsigned worker)>;

struct Rate {
  double perSecond = 0;  // items over the wall time
  // Items over the CPU time the workers ran (their threads' clocks summed):
  // the rate of one core while it runs, whatever else shares the machine.
  double perCpuSecond = 0;
};

Rate RateOnThreads(unsigned workers, int items, const Work& work, const WorkerSetUp& setUp = {});
// The parent must have no other thread running (fork copies only the caller).
Rate RateInProcesses(unsigned workers, int items, const Work& work, const WorkerSetUp& setUp = {});

// The calling thread's CPU time so far.
double ThreadCpuSeconds();

// Pins the calling thread (or process) to one CPU; false when refused.
bool PinToCpu(int cpu);

}  // namespace orv::bench
