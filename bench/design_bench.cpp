// Design files: reading and evaluating a generated design of 5 000, 10 000 and 20 000
// components of every type (segments, polygons, lenses, marks, time monitors, and a
// simulation region per thousand) with expression parameters and ~3 000 symbols, beside a plain
// line-splitting pass over the same bytes (read() into a buffer, memchr for line ends), the
// physical reference. Both report bytes per second; the ratio table shows reference time over
// ours.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "circuit/lifetime.h"
#include "design/reader.h"

namespace {
constexpr int kSymbols = 2980;  // the evaluation table also needs "$id"
}  // namespace

std::string dibx::bench::generate_design(int components) {
  std::string s;
  s.reserve(static_cast<std::size_t>(components) * 120);
  char line[256];
  s += "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 2\nzstep = 5\n";
  for (int i = 0; i < kSymbols; ++i) {
    std::snprintf(line, sizeof line, "p%04d = %s\n", i,
                  i % 3 == 0 ? "1.5" : (i % 3 == 1 ? "2*width+0.5" : "sin(30)*zstep"));
    s += line;
  }
  for (int n = 1; n <= components; ++n) {
    const double z = 5.0 * n;
    // Simulation regions are rare in real designs (each owns a local symbol table).
    switch (n % 1000 == 999 ? 5 : n % 5) {
      case 0:
        std::snprintf(
            line, sizeof line,
            "\nsegment %d\n\tbegin.x = p%04d/10\n\tbegin.z = %g\n\tbegin.width = width*1.5\n"
            "\tend.x = 0.5\n\tend.z = %g+zstep\n\tend.width = width\nend segment\n",
            n, n % kSymbols, z, z);
        break;
      case 1:
        std::snprintf(
            line, sizeof line,
            "\npolygon %d\n\tcount = 3\n\tpoints =\n\t\t0 0\n\t\t1 0\n\t\t0 1\n\tend points\n"
            "\tangle = $id*2\n\tbegin.x = 1\n\tbegin.z = %g\nend polygon\n",
            n, z);
        break;
      case 2:
        std::snprintf(line, sizeof line,
                      "\nlens %d\n\tbegin.x = 0\n\tbegin.z = %g\n\tbegin.width = 4\n\trfront = 10\n"
                      "\ttcenter = p%04d\nend lens\n",
                      n, z, n % kSymbols);
        break;
      case 3:
        std::snprintf(line, sizeof line,
                      "\nmark %d\n\tbegin.x = 0\n\tbegin.z = %g\n\tthickness = width/4\nend mark\n",
                      n, z);
        break;
      case 4:
        std::snprintf(line, sizeof line,
                      "\ntime_monitor %d\n\tbegin.x = 0\n\tbegin.z = %g\n\tbegin.width = 2*width\n"
                      "\ttype = TIMEMON_POWER\n\ttags = sepow_%d\nend time_monitor\n",
                      n, z, n % 7);
        break;
      default:
        std::snprintf(
            line, sizeof line,
            "\nsimulation_region %d\n\tbegin.x = 0\n\tbegin.z = %g\n\tend.z = %g\n"
            "\tlocal_symbols\n\t\tfdtd_dx = 0.05\n\tend local_symbols\nend simulation_region\n",
            n, z, z + 1);
    }
    s += line;
  }
  return s;
}

namespace {

using namespace dibx;
using bench::generate_design;

// The generated files, written once into a temporary directory removed at exit.
struct Files {
  bench::TempBenchDir dir;
  Files() {
    for (int n : {5000, 10000, 20000}) {
      const std::string text = generate_design(n);
      if (std::FILE* f = std::fopen(path(n).c_str(), "w")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
      }
    }
  }
  std::string path(int n) const {
    return (dir.path / ("design" + std::to_string(n) + ".ind")).string();
  }
};
Files& files() {
  static Files f;
  return f;
}

void read_ours(benchmark::State& state) {
  const std::string path = files().path(static_cast<int>(state.range(0)));
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    CircuitPtr design(circuit_read(path.c_str()));
    if (!design || design->component_count != state.range(0)) {
      state.SkipWithError("design did not read");
      break;
    }
    benchmark::DoNotOptimize(design.get());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void read_lines(benchmark::State& state) {
  const std::string path = files().path(static_cast<int>(state.range(0)));
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
  std::vector<char> buffer(static_cast<std::size_t>(bytes));
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    std::size_t lines = 0;
    const char* p = buffer.data();
    const char* end = p + (got > 0 ? got : 0);
    while (
        (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
      ++lines;
      ++p;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

}  // namespace

BENCHMARK(read_ours)->Name("design/read_5000/ours")->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(read_lines)
    ->Name("design/read_5000/memchr_lines")
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(read_ours)->Name("design/read_10000/ours")->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(read_lines)
    ->Name("design/read_10000/memchr_lines")
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(read_ours)->Name("design/read_20000/ours")->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(read_lines)
    ->Name("design/read_20000/memchr_lines")
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);
