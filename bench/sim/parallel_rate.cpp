/*
 * Times a batch of items shared out among threads or forked processes. Both entry points place one
 * Shared block where all workers can reach it and run the same Serve loop in each. Start holds the
 * workers at a gate until all have reported ready, then opens it. The caller must join or reap the
 * workers before Measured reads the totals.
 */
#include "parallel_rate.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

namespace orv::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Lives in memory shared with the forked workers; each field on its own
// cache line, so the barrier itself shares nothing while the work runs
// beyond the counter every worker must share.
struct Shared {
  alignas(64) std::atomic<int> next{0};
  alignas(64) std::atomic<unsigned> ready{0};
  alignas(64) std::atomic<bool> go{false};
  alignas(64) std::atomic<long long> cpuNanos{0};
};
// An atomic that falls back on a lock may keep it in ordinary memory, which each forked process
// would hold as its own copy.
static_assert(std::atomic<long long>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void Nap() { std::this_thread::sleep_for(std::chrono::microseconds(20)); }

void Serve(Shared& shared, unsigned worker, int items, const Work& work, const WorkerSetUp& setUp) {
  if (setUp) setUp(worker);
  ++shared.ready;
  while (!shared.go.load(std::memory_order_acquire)) Nap();
  const double cpuStart = ThreadCpuSeconds();
  // Relaxed order is enough, as only the uniqueness of each index matters. Each worker overshoots
  // once: 10 items and 4 workers leave the counter at 14.
  for (int k; (k = shared.next.fetch_add(1, std::memory_order_relaxed)) < items;) work(k);
  shared.cpuNanos += static_cast<long long>((ThreadCpuSeconds() - cpuStart) * 1e9);
}

Clock::time_point Start(Shared& shared, unsigned workers) {
  while (shared.ready.load() < workers) Nap();
  // Read before the gate opens, so no item can run ahead of the clock.
  const auto started = Clock::now();
  shared.go.store(true, std::memory_order_release);
  return started;
}

Rate Measured(const Shared& shared, int items, Clock::time_point started) {
  const double wall = std::chrono::duration<double>(Clock::now() - started).count();
  const double cpu = static_cast<double>(shared.cpuNanos.load()) * 1e-9;
  // With 3000 items, 2 s of wall time and 4 workers using 2 s of CPU each, this gives 1500 and
  // 375.
  return {items / wall, cpu > 0 ? items / cpu : 0.0};
}

}  // namespace

Rate RateOnThreads(unsigned workers, int items, const Work& work, const WorkerSetUp& setUp) {
  Shared shared;
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) threads.emplace_back([&, w] { Serve(shared, w, items, work, setUp); });
  const auto started = Start(shared, workers);
  for (auto& t : threads) t.join();
  return Measured(shared, items, started);
}

Rate RateInProcesses(unsigned workers, int items, const Work& work, const WorkerSetUp& setUp) {
  void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    std::perror("sim bench: mmap");
    return {};
  }
  auto* shared = new (memory) Shared;
  std::fflush(nullptr);
  std::vector<pid_t> children;
  for (unsigned w = 0; w < workers; ++w) {
    const pid_t pid = fork();
    if (pid == 0) {
      Serve(*shared, w, items, work, setUp);
      // Skips the exit handlers and static destructors inherited from the parent.
      _exit(0);
    }
    if (pid < 0) {
      std::perror("sim bench: fork");
      break;
    }
    children.push_back(pid);
  }
  Rate rate;
  if (children.size() == workers) {
    const auto started = Start(*shared, workers);
    for (const pid_t pid : children) waitpid(pid, nullptr, 0);
    rate = Measured(*shared, items, started);
  } else {
    // Exhaust the counter before opening the gate, so the children already waiting leave without
    // running an item and can be reaped.
    shared->next = items;
    shared->go = true;
    for (const pid_t pid : children) waitpid(pid, nullptr, 0);
  }
  shared->~Shared();
  munmap(memory, sizeof(Shared));
  return rate;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool PinToCpu(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

}  // namespace orv::bench
