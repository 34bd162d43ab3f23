// Benchmark driver: runs every registered benchmark, then prints the side-by-side ratios of
// the pairs named "<group>/<case>/ours" and "<group>/<case>/<peer>" with the same arguments
// (peer time over ours, so above 1 means ours is faster), with the smallest and the median
// ratio of each group.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

std::atomic<long long> g_allocations{0};

// Times of the measured cases, ns per iteration: case ("<group>/<case>" plus any arguments
// as "/<arg>") -> who ran it ("ours" or the peer's name).
struct Timing {
  std::map<std::string, std::map<std::string, double>> ns;
};
Timing& timings() {
  static Timing t;
  return t;
}

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // The runner is the last part of the function name; the arguments follow it in the full
      // name, so pairs registered with the same arguments meet under one case.
      const std::string& function = run.run_name.function_name;
      const std::size_t cut = function.rfind('/');
      if (cut == std::string::npos) continue;
      std::string name = function.substr(0, cut);
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      timings().ns[name][function.substr(cut + 1)] =
          run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void print_ratios() {
  struct Row {
    std::string name;
    double ours;
    double peer;
  };
  std::map<std::string, std::vector<Row>> groups;  // "<group> vs <peer>" -> rows
  for (const auto& [name, runners] : timings().ns) {
    const auto ours = runners.find("ours");
    if (ours == runners.end()) continue;
    const std::size_t group_cut = name.find('/');
    for (const auto& [peer, ns] : runners) {
      if (peer == "ours") continue;
      groups[name.substr(0, group_cut) + " vs " + peer].push_back(
          {name.substr(group_cut + 1), ours->second, ns});
    }
  }
  for (auto& [group, rows] : groups) {
    std::printf("\n%s: time per operation and ratio (peer / ours)\n", group.c_str());
    std::vector<double> ratios;
    for (const Row& r : rows) {
      const double ratio = r.peer / r.ours;
      ratios.push_back(ratio);
      std::printf("  %-28s ours %12.1f ns   peer %12.1f ns   ratio %7.2f\n", r.name.c_str(), r.ours,
                  r.peer, ratio);
    }
    std::sort(ratios.begin(), ratios.end());
    const std::size_t n = ratios.size();
    const double median = n % 2 ? ratios[n / 2] : 0.5 * (ratios[n / 2 - 1] + ratios[n / 2]);
    std::printf("  smallest ratio %.2f, median ratio %.2f\n", ratios.front(), median);
  }
}

}  // namespace

namespace dibx::bench {
long long allocation_count() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace dibx::bench

// Counts every heap allocation of the process, so benchmarks can report allocations per
// operation.
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  print_ratios();
  return 0;
}
