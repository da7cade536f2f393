// Why orv-sim's shots fall short of cores x one core: the same shots, and
// CPU-bound peers that share nothing, measured on one worker, on N threads of
// one process and in N single-threaded processes, in one run, best of several
// interleaved passes. If the processes scale as badly as the threads, nothing
// the threads share in this process is the cause; the rates per CPU-second
// (the workers' own CPU time) leave out what other programs took of the CPUs.
//
//   sim_scaling_bench [--shots N] [--passes P] [--workers N] [--only ROW]
//                     [--mode one|threads|processes | --curve | --cpus | --pairs]
//
// ROW is answer, bare, sort, chain, wide, lua or math. --only ROW --mode M
// runs that one case, P times, for a profiler. --curve: ROW (the bare engine
// unless given) on 1, 2, 4, 8, ... workers, threads and processes. --cpus:
// ROW in one process pinned to each CPU alone, then on every CPU at once.
// --pairs: ROW in two processes pinned to each pair of CPUs: two CPUs that
// are halves of one physical core slow each other down.
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <lua.hpp>

#include "parallel_rate.h"
#include "shot_service.h"
#include "shot_setups.h"
#include "sim_test_support.h"

namespace {

using orv::bench::RateInProcesses;
using orv::bench::RateOnThreads;
using orv::bench::ThreadCpuSeconds;
using orv::bench::Work;

// A floating-point loop bound by the latency of one dependent chain: it
// leaves most of a core's execution units idle.
volatile double chainSink;
void FpChain(int k) {
  double x = 1.0 + k * 1e-9;
  for (int i = 0; i < 200000; ++i) x = x * 0.9999999 + 1e-7;
  chainSink = x;
}

// A branchy integer workload with a working set of a few KiB, as the engine
// has: sorting 1,024 pseudo-random keys, many independent operations in flight.
volatile unsigned sortSink;
void SortKeys(int k) {
  unsigned keys[1024];
  std::uint64_t s = 0x9E3779B97F4A7C15ULL * static_cast<std::uint64_t>(k + 1);
  for (int round = 0; round < 16; ++round) {
    for (unsigned& key : keys) {
      s ^= s << 13, s ^= s >> 7, s ^= s << 17;
      key = static_cast<unsigned>(s);
    }
    std::sort(std::begin(keys), std::end(keys));
  }
  sortSink = keys[k % 1024];
}

// Floating-point work with many operations in flight, as the engine's
// contact search has: sixteen independent multiply-add chains keep a core's
// floating-point units busy nearly every cycle.
volatile double wideSink;
void FpWide(int k) {
  double a[16];
  for (int j = 0; j < 16; ++j) a[j] = 1.0 + (k + j) * 1e-9;
  for (int i = 0; i < 40000; ++i) {
    for (double& x : a) x = x * 0.9999999 + 1e-7;
  }
  double sum = 0;
  for (const double x : a) sum += x;
  wideSink = sum;
}

// The engine's arithmetic without the engine: per element a square root, two
// divisions and a sine and cosine, the elements independent of each other,
// so the core's divider and the library's sincos set the pace.
volatile double mathSink;
void EngineArithmetic(int k) {
  double sum = 0;
  for (int i = 0; i < 20000; ++i) {
    const double x = 1.0 + (k + i) * 1e-6;
    const double r = std::sqrt(x) / (x + 0.5);
    sum += std::sin(r) * std::cos(x) + 1.0 / (r + 2.0);
  }
  mathSink = sum;
}

// The Lua interpreter the game runs on, playing a small n-body script: an
// interpreter's loop and tables, a working set of a few KiB as the engine's.
constexpr const char* kBodies = R"(
local sqrt = math.sqrt
local bodies = {}
for i = 1, 5 do bodies[i] = {x = i, y = i * 0.5, z = -i, vx = 0.1 * i, vy = 0, vz = -0.05 * i, m = 1 + i} end
for step = 1, 300 do
  for i = 1, #bodies do
    local bi = bodies[i]
    for j = i + 1, #bodies do
      local bj = bodies[j]
      local dx, dy, dz = bi.x - bj.x, bi.y - bj.y, bi.z - bj.z
      local d2 = dx * dx + dy * dy + dz * dz + 0.01
      local mag = 0.001 / (d2 * sqrt(d2))
      bi.vx = bi.vx - dx * bj.m * mag; bj.vx = bj.vx + dx * bi.m * mag
      bi.vy = bi.vy - dy * bj.m * mag; bj.vy = bj.vy + dy * bi.m * mag
      bi.vz = bi.vz - dz * bj.m * mag; bj.vz = bj.vz + dz * bi.m * mag
    end
  end
  for i = 1, #bodies do
    local b = bodies[i]
    b.x, b.y, b.z = b.x + 0.001 * b.vx, b.y + 0.001 * b.vy, b.z + 0.001 * b.vz
  end
end
return bodies[1].x
)";
void LuaBodies(int) {
  // One interpreter per worker, the chunk compiled once.
  struct State {
    lua_State* L = luaL_newstate();
    int chunk = LUA_NOREF;
    State() {
      luaL_openlibs(L);
      if (luaL_loadstring(L, kBodies) == LUA_OK) chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~State() { lua_close(L); }
  };
  thread_local State state;
  lua_rawgeti(state.L, LUA_REGISTRYINDEX, state.chunk);
  if (lua_pcall(state.L, 0, 1, 0) != LUA_OK) std::fprintf(stderr, "lua: %s\n", lua_tostring(state.L, -1));
  lua_pop(state.L, 1);
}

struct Row {
  const char* key;
  const char* name;
  Work work;
  int items;  // per pass on one worker; N workers get N times as many
  orv::bench::Rate one, threads, processes;
};

constexpr const char* kUsage =
    "usage: sim_scaling_bench [--shots N] [--passes P] [--workers N] [--only ROW]\n"
    "                         [--mode one|threads|processes | --curve | --cpus | --pairs]\n"
    "ROW: answer, bare, sort, chain, wide, lua or math\n";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "sim_scaling_bench: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

void KeepBest(orv::bench::Rate& best, const orv::bench::Rate& r) {
  best.perSecond = std::max(best.perSecond, r.perSecond);
  best.perCpuSecond = std::max(best.perCpuSecond, r.perCpuSecond);
}

}  // namespace

int main(int argc, char** argv) {
  int shots = 3000;
  int passes = 3;
  bool pairs = false;
  bool cpus = false;
  bool curve = false;
  std::string only, mode;
  unsigned workers = std::max(1u, std::thread::hardware_concurrency());
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto count = [&](int& out) {
      out = i + 1 < argc ? std::atoi(argv[++i]) : 0;
      return out > 0;
    };
    int n = 0;
    if (arg == "--shots") {
      if (!count(shots)) return Usage("--shots takes a count of 1 or more");
    } else if (arg == "--passes") {
      if (!count(passes)) return Usage("--passes takes a count of 1 or more");
    } else if (arg == "--workers") {
      if (!count(n)) return Usage("--workers takes a count of 1 or more");
      workers = static_cast<unsigned>(n);
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--mode" && i + 1 < argc) {
      mode = argv[++i];
    } else if (arg == "--curve") {
      curve = true;
    } else if (arg == "--cpus") {
      cpus = true;
    } else if (arg == "--pairs") {
      pairs = true;
    } else if (arg == "--help") {
      std::printf("%s", kUsage);
      return 0;
    } else {
      return Usage("unknown argument " + arg);
    }
  }
  std::vector<std::string> lines;
  for (int k = 0; k < shots; ++k)
    lines.push_back(sim_test::RandomSetupShot(static_cast<std::uint64_t>(40000 + k), false));
  const orvsim::ServiceOptions options{.checks = false};
  const Work answer = [&](int k) { orvsim::AnswerShot(lines[static_cast<std::size_t>(k % shots)], options); };
  // The engine alone: a table per worker, made before any worker starts
  // (ShotTable's constructor sets the class-wide ball count, which workers
  // must not write at once) and put back at rest before each set-up.
  std::vector<std::unique_ptr<billiards_test::ShotTable>> tables;
  for (unsigned w = 0; w <= workers; ++w) tables.push_back(std::make_unique<billiards_test::ShotTable>(16));
  std::atomic<unsigned> nextTable{0};
  const Work bare = [&](int k) {
    thread_local billiards_test::ShotTable& table = *tables[nextTable++ % tables.size()];
    for (std::size_t i = 0; i < table.size(); ++i) {
      table.ball(i).Init();
      table.ball(i).pocketNum = 0;
    }
    table.engine.firstCollistionBall = 0;
    billiards_test::LayRandomSetup(table, static_cast<std::uint64_t>(40000 + k % shots));
    table.RunToRest(0.015, 100000);
  };

  std::vector<Row> rows = {
      {"answer", "orv-sim answer path (parse, play, write)", answer, shots},
      {"bare", "bare engine (lay out, play)", bare, shots},
      {"sort", "peer: sorting 1,024 keys x 16 (branchy integer)", SortKeys, 3000},
      {"chain", "peer: one dependent FP chain", FpChain, 3000},
      {"wide", "peer: sixteen independent FP chains", FpWide, 10000},
      {"lua", "peer: Lua 5.3 playing an n-body script", LuaBodies, 900},
      {"math", "peer: square roots, divisions, sines and cosines", EngineArithmetic, 3000},
  };
  const auto picked = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return only == r.key; });
  if (!only.empty() && (picked == rows.end() ||
                        (!cpus && !curve && !pairs && mode != "one" && mode != "threads" && mode != "processes"))) {
    return Usage(
        "--only takes answer, bare, sort, chain, wide, lua or math; alone, it needs --mode one, threads or processes");
  }
  if (curve) {
    // ROW on 1, 2, 4, 8, ... workers up to N, as threads and as processes.
    const Row& row = only.empty() ? rows[1] : *picked;
    std::vector<unsigned> counts;
    for (unsigned n = 1; n < workers; n *= 2) counts.push_back(n);
    counts.push_back(workers);
    std::vector<orv::bench::Rate> threads(counts.size()), processes(counts.size());
    for (int k = 0; k < row.items / 10; ++k) row.work(k);
    for (int pass = 0; pass < passes; ++pass) {
      for (std::size_t c = 0; c < counts.size(); ++c) {
        const int all = row.items * static_cast<int>(counts[c]);
        KeepBest(threads[c], RateOnThreads(counts[c], all, row.work));
        KeepBest(processes[c], RateInProcesses(counts[c], all, row.work));
      }
    }
    std::printf("%s, best of %d passes; ratio = rate / (workers x one worker's rate)\n", row.name, passes);
    std::printf("workers  threads/s  ratio  per CPU-s  processes/s  ratio  per CPU-s\n");
    const orv::bench::Rate& one = threads[0];
    for (std::size_t c = 0; c < counts.size(); ++c) {
      const double n = counts[c];
      std::printf("%7u %10.0f %6.2f %10.2f %12.0f %6.2f %10.2f\n", counts[c], threads[c].perSecond,
                  threads[c].perSecond / (n * one.perSecond), threads[c].perCpuSecond / one.perCpuSecond,
                  processes[c].perSecond, processes[c].perSecond / (n * one.perSecond),
                  processes[c].perCpuSecond / one.perCpuSecond);
    }
    return 0;
  }
  if (cpus) {
    const Row& row = only.empty() ? rows[1] : *picked;
    std::printf("%s\n", row.name);
    // Each CPU alone, then every CPU at once, one pinned process each playing
    // the same shots: the rate of each CPU while the others rest and while they work.
    std::vector<double> alone(workers), together(workers);
    auto* seconds = static_cast<double*>(
        mmap(nullptr, sizeof(double) * workers, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    for (int pass = 0; pass < passes; ++pass) {
      for (unsigned j = 0; j < workers; ++j)
        alone[j] = std::max(alone[j], RateInProcesses(1, row.items, row.work, [j](unsigned) {
                                        orv::bench::PinToCpu(static_cast<int>(j));
                                      }).perCpuSecond);
      // Every worker plays all the items on its own CPU and takes the CPU
      // time it ran (what else shares its CPU does not count).
      RateInProcesses(workers, static_cast<int>(workers), [&](int w) {
        orv::bench::PinToCpu(w);
        const double started = ThreadCpuSeconds();
        for (int k = 0; k < row.items; ++k) row.work(k);
        seconds[w] = ThreadCpuSeconds() - started;
      });
      for (unsigned j = 0; j < workers; ++j) together[j] = std::max(together[j], row.items / seconds[j]);
    }
    double sumAlone = 0, sumTogether = 0;
    std::printf("per CPU-second of the worker\nCPU    alone  all at once  ratio\n");
    for (unsigned j = 0; j < workers; ++j) {
      std::printf("%3u %8.0f %14.0f %6.2f\n", j, alone[j], together[j], together[j] / alone[j]);
      sumAlone += alone[j];
      sumTogether += together[j];
    }
    std::printf("sum %7.0f %14.0f %6.2f\n", sumAlone, sumTogether, sumTogether / sumAlone);
    return 0;
  }

  if (pairs) {
    // Every pair of CPUs, one pinned process on each playing the same items:
    // each one's rate per CPU-second over its best alone. Two CPUs that are
    // halves of one physical core slow each other down; others do not.
    const Row& row = only.empty() ? rows[1] : *picked;
    std::printf("%s: pairs of CPUs, the slower one's rate per CPU-second over its best alone\n", row.name);
    std::vector<double> alone(workers);
    auto* seconds = static_cast<double*>(
        mmap(nullptr, sizeof(double) * 2, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    for (int pass = 0; pass < passes; ++pass) {
      for (unsigned j = 0; j < workers; ++j)
        alone[j] = std::max(alone[j], RateInProcesses(1, row.items, row.work, [j](unsigned) {
                                        orv::bench::PinToCpu(static_cast<int>(j));
                                      }).perCpuSecond);
    }
    std::printf("   ");
    for (unsigned j = 0; j < workers; ++j) std::printf(" %4u", j);
    std::printf("\n");
    for (unsigned i = 0; i < workers; ++i) {
      std::printf("%3u", i);
      for (unsigned j = 0; j < workers; ++j) {
        if (j <= i) {
          std::printf("     ");
          continue;
        }
        double worst = 10;
        for (int pass = 0; pass < passes; ++pass) {
          RateInProcesses(2, 2, [&](int w) {
            orv::bench::PinToCpu(static_cast<int>(w == 0 ? i : j));
            const double started = ThreadCpuSeconds();
            for (int k = 0; k < row.items; ++k) row.work(k);
            seconds[w] = ThreadCpuSeconds() - started;
          });
          worst = std::min(worst, std::min(row.items / seconds[0] / alone[i], row.items / seconds[1] / alone[j]));
        }
        std::printf(" %4.2f", worst);
        std::fflush(stdout);
      }
      std::printf("\n");
    }
    return 0;
  }

  if (!only.empty()) {
    const auto row = picked;
    for (int pass = 0; pass < passes; ++pass) {
      const unsigned n = mode == "one" ? 1 : workers;
      const int all = row->items * static_cast<int>(n);
      const auto r = mode == "processes" ? RateInProcesses(n, all, row->work) : RateOnThreads(n, all, row->work);
      std::printf("%s, %s, %u workers: %.0f/s, %.0f per CPU-second\n", row->key, mode.c_str(), n, r.perSecond,
                  r.perCpuSecond);
    }
    return 0;
  }
  // Warm up: code, data and every worker's allocator arena.
  for (auto& row : rows) {
    for (int k = 0; k < row.items / 10; ++k) row.work(k);
  }
  for (int pass = 0; pass < passes; ++pass) {
    for (auto& row : rows) {
      const int all = row.items * static_cast<int>(workers);
      KeepBest(row.one, RateOnThreads(1, row.items, row.work));
      KeepBest(row.threads, RateOnThreads(workers, all, row.work));
      KeepBest(row.processes, RateInProcesses(workers, all, row.work));
    }
  }
  std::printf("%u workers, best of %d interleaved passes; ratio = rate / (%u x one worker)\n", workers, passes,
              workers);
  std::printf("%-48s %9s %9s %6s %9s %6s | per CPU-second: %7s %6s %6s\n", "work", "one/s", "threads/s", "ratio",
              "procs/s", "ratio", "one", "thr", "procs");
  for (const auto& row : rows)
    std::printf("%-48s %9.0f %9.0f %6.2f %9.0f %6.2f | %23.0f %6.2f %6.2f\n", row.name, row.one.perSecond,
                row.threads.perSecond, row.threads.perSecond / (workers * row.one.perSecond), row.processes.perSecond,
                row.processes.perSecond / (workers * row.one.perSecond), row.one.perCpuSecond,
                row.threads.perCpuSecond / row.one.perCpuSecond, row.processes.perCpuSecond / row.one.perCpuSecond);
  std::printf("load while measuring (1, 5, 15 minutes): ");
  std::fflush(stdout);
  return std::system("cut -d' ' -f1-3 /proc/loadavg") == 0 ? 0 : 1;
}
