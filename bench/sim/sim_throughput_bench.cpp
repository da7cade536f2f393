// Shots per second of orv-sim batch and orv-sim serve on every core, against
// the engine called in process on one core, in the same run: the ratio is
// their rate over (cores x the single-core rate); the target is 0.9 or more.
// The engine on every core, in threads and in processes, says how much of
// that this machine gives at all.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "parallel_rate.h"
#include "shot_service.h"
#include "shot_setups.h"
#include "sim_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
  const int shots = argc > 1 ? std::atoi(argv[1]) : 3000;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::string> lines;
  for (int k = 0; k < shots; ++k)
    lines.push_back(sim_test::RandomSetupShot(static_cast<std::uint64_t>(40000 + k), false));

  // The engine in process, one core: the same shots through the same answer
  // path, warmed up first and the best of three passes kept; interleaved
  // with the same on every core at once, as threads of this process taking
  // the next shot, and as as many single-threaded processes forked from it.
  // The processes share nothing but the machine: if they scale no better
  // than the threads, what the threads lose is the machine's, not this
  // process's (no lock, counter or cache line of ours between them).
  const orvsim::ServiceOptions options{.checks = false};
  const orv::bench::Work answer = [&](int k) {
    orvsim::AnswerShot(lines[static_cast<std::size_t>(k % shots)], options);
  };
  for (int k = 0; k < shots / 10; ++k) answer(k);
  double inProcess = 0.0, inProcessAllCores = 0.0, inProcesses = 0.0;
  const int everyCore = shots * static_cast<int>(cores);
  for (int pass = 0; pass < 3; ++pass) {
    inProcess = std::max(inProcess, orv::bench::RateOnThreads(1, shots, answer).perSecond);
    inProcessAllCores = std::max(inProcessAllCores, orv::bench::RateOnThreads(cores, everyCore, answer).perSecond);
    inProcesses = std::max(inProcesses, orv::bench::RateInProcesses(cores, everyCore, answer).perSecond);
  }
  // ... and the bare engine, laid out directly, for what reading and writing JSON cost.
  auto started = Clock::now();
  for (int k = 0; k < shots; ++k) {
    billiards_test::ShotTable table(16);
    billiards_test::LayRandomSetup(table, static_cast<std::uint64_t>(40000 + k));
    table.RunToRest(0.015, 100000);
  }
  const double bare = shots / Seconds(started);

  orv::test::TempDir dir("orv-sim-bench");
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  orv::test::WriteFile(dir / "shots.jsonl", text);
  started = Clock::now();
  const auto single = sim_test::RunSim({"batch", (dir / "shots.jsonl").string(), "--jobs", "1"});
  const double singleRate = shots / Seconds(started);
  started = Clock::now();
  const auto batch = sim_test::RunSim({"batch", (dir / "shots.jsonl").string(), "--jobs", std::to_string(cores)});
  const double batchRate = shots / Seconds(started);
  if (batch.exitCode != 0 || single.exitCode != 0) std::fprintf(stderr, "batch failed: %s\n", batch.err.c_str());

  sim_test::ServeProcess server({"--no-checks"});
  double serveRate = 0.0;
  double p99 = 0.0;
  if (server.ok()) {
    const unsigned clients = 2 * cores;
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    std::vector<double> latencies(lines.size());
    std::vector<std::thread> threads;
    started = Clock::now();
    for (unsigned c = 0; c < clients; ++c)
      threads.emplace_back([&] {
        sim_test::HttpConnection connection(server.port());
        for (int k; (k = next++) < shots;) {
          const auto sent = Clock::now();
          if (connection.Request("POST", "/v1/shots", lines[static_cast<std::size_t>(k)]).status != 200) ++failed;
          latencies[static_cast<std::size_t>(k)] = Seconds(sent);
        }
      });
    for (auto& t : threads) t.join();
    serveRate = shots / Seconds(started);
    std::sort(latencies.begin(), latencies.end());
    p99 = latencies[latencies.size() * 99 / 100];
    if (failed) std::fprintf(stderr, "serve: %d requests failed\n", failed.load());
  }

  std::printf("%d random set-ups (breaks and open layouts), %u cores\n", shots, cores);
  std::printf("in process, one core: %.0f shots/s through the answer path, %.0f shots/s bare engine\n", inProcess,
              bare);
  std::printf("in process, %u threads: %.0f shots/s, %.2f of %u x one core\n", cores, inProcessAllCores,
              inProcessAllCores / (cores * inProcess), cores);
  std::printf(
      "%u processes of one thread: %.0f shots/s, %.2f of %u x one core; the threads give %.2f of the processes "
      "(1 when nothing of this process is shared)\n",
      cores, inProcesses, inProcesses / (cores * inProcess), cores, inProcessAllCores / inProcesses);
  std::printf("orv-sim batch --jobs 1: %.0f shots/s, ratio %.2f of in process (the cost of the stream itself)\n",
              singleRate, singleRate / inProcess);
  std::printf(
      "orv-sim batch --jobs %u: %.0f shots/s (process start included), ratio %.2f of %u x in process "
      "(target >= 0.9); %.2f of the in-process threads, %.2f of the processes\n",
      cores, batchRate, batchRate / (cores * inProcess), cores, batchRate / inProcessAllCores, batchRate / inProcesses);
  std::printf(
      "orv-sim serve, %u keep-alive clients, one shot a request: %.0f shots/s, p99 %.1f ms, ratio %.2f of %u x "
      "in process; %.2f of the in-process threads, %.2f of the processes\n",
      2 * cores, serveRate, p99 * 1000, serveRate / (cores * inProcess), cores, serveRate / inProcessAllCores,
      serveRate / inProcesses);
  std::printf("load while measuring (1-minute average): ");
  std::fflush(stdout);
  std::system("cut -d' ' -f1 /proc/loadavg");
  return 0;
}
