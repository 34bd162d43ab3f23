// User data files: reading two-dimensional files of 10^4, 10^5 and 10^6 cells (numbers per
// second) against a plain std::from_chars loop over the same bytes read into a reused buffer,
// and interpolation on uniform and listed grids (time per point). Run one size alone
// (--benchmark_filter=userdata/read/.*/1000$) to see a read in a fresh process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "symbols/userdata.h"

namespace {

using namespace dibx;

constexpr int kSides[] = {100, 316, 1000};  // about 10^4, 10^5 and 10^6 cells
constexpr int kSide = 1000;                 // the grid interpolated
constexpr int kListedSide = 300;

// Writes the benchmark files once into a temporary directory, removed at exit.
struct Files {
  bench::TempBenchDir dir;
  std::string uniform, listed;
  std::string grid(int side) const {
    return (dir.path / ("grid" + std::to_string(side) + ".dat")).string();
  }

  Files() {
    for (int side : kSides) {
      const std::string name = grid(side);
      if (std::FILE* f = std::fopen(name.c_str(), "w")) {
        std::fprintf(f, "/ bench grid\n%d -50 50 0 OUTPUT_REAL_3D\n%d -50 50\n", side, side);
        for (int i = 0; i < side; ++i) {
          for (int j = 0; j < side; ++j) {
            std::fprintf(f, "%.6e ", 0.001 * ((i * 7 + j * 13) % 997));
          }
          std::fputc('\n', f);
        }
        std::fclose(f);
      }
    }
    uniform = grid(kSide);
    listed = (dir.path / "listed.dat").string();
    if (std::FILE* f = std::fopen(listed.c_str(), "w")) {
      std::fprintf(f, "/r listed\n%d 0 %d 0 OUTPUT_REAL_3D\n%d 0 %d\n0", kListedSide,
                   kListedSide * kListedSide, kListedSide, kListedSide * kListedSide);
      for (int j = 1; j <= kListedSide; ++j) std::fprintf(f, " %d", j * j);
      std::fputc('\n', f);
      for (int i = 1; i <= kListedSide; ++i) {
        std::fprintf(f, "%d", i * i);
        for (int j = 1; j <= kListedSide; ++j) std::fprintf(f, " %.4f", 0.01 * ((i + j) % 89));
        std::fputc('\n', f);
      }
      std::fclose(f);
    }
  }
};
Files& files() {
  static Files f;
  return f;
}

void read_ours(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::string name = files().grid(side);
  UserData ud;
  userdata_init(&ud);
  for (auto _ : state) {
    if (!userdata_read(&ud, name.c_str())) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(ud.grid[side / 2][side / 2]);
  }
  userdata_free(&ud);
  state.SetItemsProcessed(state.iterations() * side * side);
}

void read_reference(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const std::string name = files().grid(side);
  std::string buffer;
  for (auto _ : state) {
    const double sum = bench::from_chars_sum(name, 3, buffer);  // comment, header and y lines
    if (sum != sum) {
      state.SkipWithError("open failed");
      break;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * side * side);
}

void interpolate(benchmark::State& state, const std::string& name) {
  UserData ud;
  userdata_init(&ud);
  if (!userdata_read(&ud, name.c_str())) {
    state.SkipWithError("read failed");
    return;
  }
  const double xspan = ud.x.max - ud.x.min, yspan = ud.y.max - ud.y.min;
  unsigned k = 1;
  for (auto _ : state) {
    k = k * 1664525u + 1013904223u;  // points spread over the grid
    const double x = ud.x.min + xspan * (k >> 8) / 16777216.0;
    const double y = ud.y.min + yspan * ((k * 2654435761u) >> 8) / 16777216.0;
    benchmark::DoNotOptimize(userdata_value2(&ud, x, y));
  }
  userdata_free(&ud);
}

void interpolate_uniform(benchmark::State& state) { interpolate(state, files().uniform); }
void interpolate_listed(benchmark::State& state) { interpolate(state, files().listed); }

void sides(benchmark::internal::Benchmark* b) {
  for (int side : kSides) b->Arg(side);
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(read_ours)->Name("userdata/read/ours")->Apply(sides);
BENCHMARK(read_reference)->Name("userdata/read/from_chars")->Apply(sides);
BENCHMARK(interpolate_uniform)->Name("userdata/interpolate_uniform")->Unit(benchmark::kNanosecond);
BENCHMARK(interpolate_listed)->Name("userdata/interpolate_listed")->Unit(benchmark::kNanosecond);
