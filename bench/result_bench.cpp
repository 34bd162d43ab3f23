// Result files: reading a 10^6-row file of an abscissa and three curves by its descriptor
// (header skipped, counts checked, columns split into curves) against a bare std::from_chars
// loop over the same bytes read into a reused buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "results/descriptor.h"
#include "results/result_file.h"

namespace {

using namespace dibx;

constexpr int kRows = 1000000;

struct File {
  bench::TempBenchDir dir;
  std::string path = (dir.path / "run_curves.dat").string();
  File() {
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
      std::fprintf(f, "# frequency a b c\n");
      for (int i = 0; i < kRows; ++i) {
        const double x = 1e-3 * i;
        std::fprintf(f, "%.6e %.6e %.6e %.6e\n", x, 0.5 * x, 1.0 / (1.0 + x), x * x);
      }
      std::fclose(f);
    }
  }
};
File& file() {
  static File f;
  return f;
}

void read_ours(benchmark::State& state) {
  Descriptor d;
  std::string error;
  parse_descriptor(
      "ft=1903 ext=.dat fname=x cols=[X,Y+] xnames=['frequency'] "
      "wnames=['a','b','c'] header=[skip] num_cols=3 num_rows=1000000",
      d, error);
  ResultTable table;
  for (auto _ : state) {
    if (!read_result(d, file().path, table, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(table.curves[2].values[kRows / 2]);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void read_reference(benchmark::State& state) {
  std::string buffer;
  for (auto _ : state) {
    const double sum = bench::from_chars_sum(file().path, 1, buffer);  // the header line
    if (sum != sum) {
      state.SkipWithError("open failed");
      break;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

BENCHMARK(read_ours)->Name("result/read_1e6_rows/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(read_reference)->Name("result/read_1e6_rows/from_chars")->Unit(benchmark::kMillisecond);
