// Result files: reading a 10^6-row file of an abscissa and three curves by its descriptor
// (header skipped, counts checked, columns split into curves), and one of an abscissa and four
// curves through the public C++ API (what a caller gets), each against a bare
// std::from_chars loop over the same bytes read into a reused buffer. The results page of
// 1 000 entries of 10^4 rows against reading its files, and its size against the SVG pictures
// matplotlib (Debian's python3-matplotlib, when /usr/bin/python3 has it) writes of the same
// curves.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "api/dataindexbx_api.h"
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

// 10^6 rows of an abscissa and `kCurves` curves after a header line.
template <int kCurves>
struct CurvesFile {
  bench::TempBenchDir dir;
  std::string path = (dir.path / "run_curves.dat").string();
  CurvesFile() {
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
      std::fprintf(f, kCurves == 3 ? "# frequency a b c\n" : "# frequency a b c d\n");
      for (int i = 0; i < kRows; ++i) {
        const double x = 1e-3 * i;
        const double values[] = {x, 0.5 * x, 1.0 / (1.0 + x), x * x, -x};
        for (int c = 0; c <= kCurves; ++c) std::fprintf(f, c ? " %.6e" : "%.6e", values[c]);
        std::fputc('\n', f);
      }
      std::fclose(f);
    }
  }
};
using File = CurvesFile<3>;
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

// 10^6 rows of an abscissa and four curves, as a caller of the API reads them.
using WideFile = CurvesFile<4>;
WideFile& wide_file() {
  static WideFile f;
  return f;
}

void read_api(benchmark::State& state) {
  dataindexbx::IndexEntry entry{};
  entry.descriptor = "ft=1903 ext=.dat fname=" + wide_file().path +
                     " cols=[X,Y+] xnames=['frequency'] wnames=['a','b','c','d'] header=[skip] "
                     "num_cols=4 num_rows=1000000";
  for (auto _ : state) {
    const dataindexbx::ResultTable table = dataindexbx::read_result(entry);
    benchmark::DoNotOptimize(table.curves[3].values[kRows / 2]);
  }
  state.SetItemsProcessed(state.iterations() * kRows * 5);
}

void read_wide_reference(benchmark::State& state) {
  const std::string& path = wide_file().path;
  std::string buffer;
  for (auto _ : state) {
    const double sum = bench::from_chars_sum(path, 1, buffer);
    if (sum != sum) {
      state.SkipWithError("open failed");
      break;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows * 5);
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

std::size_t& page_size() {
  static std::size_t size = 0;
  return size;
}

// matplotlib drawing each of the first `count` files of the index as one SVG picture (its
// default figure, one line per curve, axis labels): the seconds it took and the bytes written.
constexpr const char* kMatplotlib = R"(
import sys, time, numpy, matplotlib
matplotlib.use("svg")
import matplotlib.pyplot as plt
files, out = sys.argv[3:], sys.argv[2]
total, start = 0, time.perf_counter()
for i, name in enumerate(files[: int(sys.argv[1])]):
    data = numpy.loadtxt(name, ndmin=2)
    fig, ax = plt.subplots()
    for c in range(1, data.shape[1]):
        ax.plot(data[:, 0], data[:, c], label="c%d" % c)
    ax.set_xlabel("frequency"); ax.legend()
    fig.savefig(out)
    plt.close(fig)
    total += len(open(out, "rb").read())
print(time.perf_counter() - start, total)
)";

// One run of the script over 100 of the index's files (each drawing takes about as long, and
// all the index's files hold the same curves): its size per picture times the entries
// against the page's size, as the counter size_ratio (matplotlib / ours, above 1: our page
// is smaller), and its time per picture times the entries.
void page_matplotlib(benchmark::State& state) {
  constexpr int kDrawn = 100;
  const std::string prefix = index().prefix;
  const bench::TempBenchDir dir;
  const std::string script = (dir.path / "draw.py").string(), out = (dir.path / "out.txt").string();
  bench::write_text_file(script, kMatplotlib);
  std::string command = "/usr/bin/python3 " + script + " " + std::to_string(kDrawn) + " " +
                        (dir.path / "figure.svg").string();
  for (int n = 1; n <= kDrawn; ++n) {
    Descriptor d;
    std::string error;
    const std::string info = "set=unknown index=" + std::to_string(n);
    parse_descriptor(describe_entry(1902, prefix, info.c_str()), d, error);
    command += " " + d.fname;
  }
  command += " > " + out + " 2>/dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("no matplotlib for /usr/bin/python3");
      return;
    }
    double seconds = 0, bytes = 0;
    std::ifstream(out) >> seconds >> bytes;
    state.SetIterationTime(seconds * kEntries / kDrawn);
    state.counters["page_kB"] = bytes * kEntries / kDrawn / 1000;
    if (page_size() > 0) state.counters["size_ratio"] = bytes * kEntries / kDrawn / page_size();
  }
}

void page_ours(benchmark::State& state) {
  const BrowseInput input{{index().prefix}, "", ""};
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string page = browse_page_html(input);
    benchmark::DoNotOptimize(page.data());
    size = page.size();
  }
  state.counters["page_kB"] = static_cast<double>(size) / 1000;
  page_size() = size;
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
BENCHMARK(page_matplotlib)
    ->Name("result/page_1000x1e4/matplotlib")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(read_api)->Name("result/read_1e6x5_api/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(read_wide_reference)
    ->Name("result/read_1e6x5_api/from_chars")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(read_ours)->Name("result/read_1e6_rows/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(read_reference)->Name("result/read_1e6_rows/from_chars")->Unit(benchmark::kMillisecond);
