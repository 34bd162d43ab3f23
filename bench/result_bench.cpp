// Result files: reading a 10^6-row file of an abscissa and three curves by its descriptor
// (header skipped, counts checked, columns split into curves) against a bare std::from_chars
// loop over the same bytes read into a reused buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "dataindex/describe_entry.h"
#include "host/index_file.h"
#include "results/browse_page.h"
#include "results/descriptor.h"
#include "results/result_file.h"
#include "runtime/numbers.h"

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
  const std::string& path = file().path;  // written before the timing starts
  Descriptor d;
  std::string error;
  parse_descriptor(
      "ft=1903 ext=.dat fname=x cols=[X,Y+] xnames=['frequency'] "
      "wnames=['a','b','c'] header=[skip] num_cols=3 num_rows=1000000",
      d, error);
  ResultTable table;
  for (auto _ : state) {
    if (!read_result(d, path, table, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(table.curves[2].values[kRows / 2]);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void read_reference(benchmark::State& state) {
  const std::string& path = file().path;
  std::string buffer;
  for (auto _ : state) {
    const double sum = bench::from_chars_sum(path, 1, buffer);  // the header line
    if (sum != sum) {
      state.SkipWithError("open failed");
      break;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// An index of 1 000 entries (emission spectra of power sets 1..1000), each a file of 10^4
// rows, in its own directory (result files are named relative to the working directory).
constexpr int kEntries = 1000, kEntryRows = 10000;
struct Index {
  bench::TempBenchDir dir;
  std::string prefix = (dir.path / "run").string();
  Index() {
    dataindex::IndexFile index{prefix, {}};
    std::string rows;
    for (int i = 0; i < kEntryRows; ++i) {
      rows += format_number(1e14 + 1e10 * i) + " " + format_number(1.0 / (1 + 1e-6 * i * i)) + "\n";
    }
    for (int n = 1; n <= kEntries; ++n) {
      const std::string info = "set=unknown index=" + std::to_string(n);
      index.entries.push_back({1902, true, info});
      Descriptor d;
      std::string error;
      parse_descriptor(describe_entry(1902, prefix, info.c_str()), d, error);
      bench::write_text_file(d.fname, rows);
    }
    std::string error;
    dataindex::write_file_atomically(dataindex::index_path(prefix), dataindex::format_index(index),
                                     error);
  }
};
Index& index() {
  static Index i;
  return i;
}

void page_ours(benchmark::State& state) {
  const BrowseInput input{{index().prefix}, "", ""};
  for (auto _ : state) {
    const std::string page = browse_page_html(input);
    benchmark::DoNotOptimize(page.data());
    state.counters["page_kB"] = static_cast<double>(page.size()) / 1000;
  }
}

// The files of the index read by their descriptors, nothing drawn.
void page_read(benchmark::State& state) {
  const std::string prefix = index().prefix;
  std::vector<Descriptor> descriptors(kEntries);
  for (int n = 1; n <= kEntries; ++n) {
    std::string error;
    const std::string info = "set=unknown index=" + std::to_string(n);
    parse_descriptor(describe_entry(1902, prefix, info.c_str()), descriptors[n - 1], error);
  }
  ResultTable table;
  std::string error;
  for (auto _ : state) {
    for (const Descriptor& d : descriptors) {
      if (!read_result(d, d.fname, table, error)) state.SkipWithError(error.c_str());
    }
    benchmark::DoNotOptimize(table.x.data());
  }
}

}  // namespace

BENCHMARK(page_ours)->Name("result/page_1000x1e4/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(page_read)->Name("result/page_1000x1e4/read")->Unit(benchmark::kMillisecond);
BENCHMARK(read_ours)->Name("result/read_1e6_rows/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(read_reference)->Name("result/read_1e6_rows/from_chars")->Unit(benchmark::kMillisecond);
