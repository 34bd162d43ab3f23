// Design files: reading and evaluating a generated design of 10 000, 20 000 and 40 000
// components of every type (segments, polygons, lenses, marks, time monitors, and a
// simulation region per thousand) with expression parameters and ~3 000 symbols, beside the
// physical references over the same bytes: a plain line split (read() into a buffer, memchr
// for line ends), and two floors that split the lines and also write N component records,
// into memory already mapped (floor_warm) or into freshly mapped chunks advised for huge
// pages (floor_fresh). Every runner reports bytes per second and the page faults of one read.
//
// Symbol sections: a file of N assignments in random order against the same names sorted.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "circuit/block_pool.h"
#include "circuit/component.h"
#include "circuit/lifetime.h"
#include "design/reader.h"
#include "symbols/symtab.h"

namespace {
constexpr int kSizes[] = {10000, 20000, 40000};
constexpr int kSymbolCounts[] = {100, 1000, 3000, 10000, 30000};
}  // namespace

namespace {

using namespace dibx;
using bench::generate_design;

std::string symbol_section(int count, bool sorted) {
  std::vector<int> order(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
  if (!sorted) std::shuffle(order.begin(), order.end(), std::mt19937(12345));
  std::string s;
  char line[64];
  for (int i : order) {
    std::snprintf(line, sizeof line, "s%06d = %s\n", i, i % 2 ? "1.5" : "2*s000001");
    s += line;
  }
  return s;
}

// The generated files, written once into a temporary directory removed at exit.
struct Files {
  bench::TempBenchDir dir;
  Files() {
    for (int n : kSizes) bench::write_text_file(path(n), generate_design(n));
    for (int n : kSymbolCounts) {
      for (bool sorted : {false, true})
        bench::write_text_file(symbols_path(n, sorted), symbol_section(n, sorted));
    }
  }
  std::string path(int n) const {
    return (dir.path / ("design" + std::to_string(n) + ".ind")).string();
  }
  std::string symbols_path(int n, bool sorted) const {
    return (dir.path / ((sorted ? "sorted" : "random") + std::to_string(n) + ".ind")).string();
  }
};
Files& files() {
  static Files f;
  return f;
}

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Reports bytes per second and the page faults of one iteration.
struct ReadCounters {
  benchmark::State& state;
  std::int64_t bytes;
  long faults = minor_faults();
  ~ReadCounters() {
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["faults"] = benchmark::Counter(static_cast<double>(minor_faults() - faults),
                                                  benchmark::Counter::kAvgIterations);
  }
};

void read_ours(benchmark::State& state) {
  const std::string path = files().path(static_cast<int>(state.range(0)));
  // One read before the timed ones: a host reading design after design, whose freed records
  // serve the next read.
  CircuitPtr(circuit_read(path.c_str()));
  ReadCounters counters{state, static_cast<std::int64_t>(std::filesystem::file_size(path))};
  for (auto _ : state) {
    CircuitPtr design(circuit_read(path.c_str()));
    if (!design || design->component_count != state.range(0)) {
      state.SkipWithError("design did not read");
      break;
    }
    benchmark::DoNotOptimize(design.get());
  }
}

// The file's bytes in `buffer` (sized to the file) and the number of lines.
std::size_t read_lines(const std::string& path, std::vector<char>& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  const ssize_t got = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  std::size_t lines = 0;
  const char* p = buffer.data();
  const char* end = p + (got > 0 ? got : 0);
  while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
    ++lines;
    ++p;
  }
  return lines;
}

// Writes what any reader must write of each record: every byte once.
void write_records(Component* const* records, int count) {
  for (int i = 0; i < count; ++i) {
    std::memset(records[i], 0, sizeof(Component));
    records[i]->type = kSegment;
  }
  benchmark::ClobberMemory();
}

enum class Floor { kLinesOnly, kWarm, kFresh };

void read_floor(benchmark::State& state, Floor floor) {
  const int n = static_cast<int>(state.range(0));
  const std::string path = files().path(n);
  std::vector<char> buffer(std::filesystem::file_size(path));
  std::vector<Component> warm(floor == Floor::kWarm ? static_cast<std::size_t>(n) : 0);
  std::vector<Component*> records;
  for (Component& c : warm) records.push_back(&c);
  records.reserve(static_cast<std::size_t>(n + kComponentBlock));
  ReadCounters counters{state, static_cast<std::int64_t>(buffer.size())};
  const int blocks = (n + kComponentBlock) / kComponentBlock;
  for (auto _ : state) {
    benchmark::DoNotOptimize(read_lines(path, buffer));
    if (floor == Floor::kWarm) write_records(records.data(), n);
    if (floor != Floor::kFresh) continue;
    BlockPool pool(kComponentBlock * sizeof(Component));
    records.clear();
    for (int b = 0; b < blocks; ++b) {
      auto* block = static_cast<Component*>(pool.allocate());
      if (!block) {
        state.SkipWithError("out of memory");
        return;
      }
      for (int i = 0; i < kComponentBlock; ++i) records.push_back(block + i);
    }
    write_records(records.data() + 1, n);  // record 0 of the first block is never used
  }
}

void read_memchr_lines(benchmark::State& state) { read_floor(state, Floor::kLinesOnly); }
void read_floor_warm(benchmark::State& state) { read_floor(state, Floor::kWarm); }
void read_floor_fresh(benchmark::State& state) { read_floor(state, Floor::kFresh); }

// A design file holding only a symbol section; the table grows to hold the largest.
void read_symbols(benchmark::State& state, bool sorted) {
  const int n = static_cast<int>(state.range(0));
  const std::string path = files().symbols_path(n, sorted);
  const int saved = max_symbols();
  set_max_symbols(std::max(saved, n + 10));
  for (auto _ : state) {
    CircuitPtr design(circuit_read(path.c_str()));
    if (!design || design->symbol_count < n) {
      state.SkipWithError("design did not read");
      break;
    }
    benchmark::DoNotOptimize(design.get());
  }
  set_max_symbols(saved);
  state.SetItemsProcessed(state.iterations() * n);
}

void read_symbols_random(benchmark::State& state) { read_symbols(state, false); }
void read_symbols_sorted(benchmark::State& state) { read_symbols(state, true); }

void design_sizes(benchmark::internal::Benchmark* b) {
  for (int n : kSizes) b->Arg(n);
  b->Unit(benchmark::kMillisecond);
}

void symbol_counts(benchmark::internal::Benchmark* b) {
  for (int n : kSymbolCounts) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(read_ours)->Name("design/read/ours")->Apply(design_sizes);
BENCHMARK(read_memchr_lines)->Name("design/read/memchr_lines")->Apply(design_sizes);
BENCHMARK(read_floor_warm)->Name("design/read/floor_warm")->Apply(design_sizes);
BENCHMARK(read_floor_fresh)->Name("design/read/floor_fresh")->Apply(design_sizes);
BENCHMARK(read_symbols_random)->Name("symbols/section/ours")->Apply(symbol_counts);
BENCHMARK(read_symbols_sorted)->Name("symbols/section/sorted")->Apply(symbol_counts);
