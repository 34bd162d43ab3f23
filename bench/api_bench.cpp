// The public C++ API on the generated 20 000-component design (bench_support.h): reading it
// (api/read_20000), every outline of it (api/outlines_20000) and evaluating a short
// expression with one symbol (api/evaluate_short). The Python module's benchmarks compare with
// these.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "api/dataindexbx_api.h"
#include "bench/bench_support.h"

namespace {

// The generated design, written once.
struct ApiDesign {
  dibx::bench::TempBenchDir dir;
  std::string path;
  ApiDesign() {
    path = (dir.path / "design20000.ind").string();
    dibx::bench::write_text_file(path, dibx::bench::generate_design(20000));
  }
};
const std::string& api_design() {
  static ApiDesign d;
  return d.path;
}

void api_read(benchmark::State& state) {
  for (auto _ : state) {
    const dataindexbx::Design d = dataindexbx::Design::read(api_design());
    benchmark::DoNotOptimize(d.size());
  }
}

void api_outlines(benchmark::State& state) {
  const dataindexbx::Design d = dataindexbx::Design::read(api_design());
  long long points = 0;
  for (auto _ : state) {
    points = 0;
    for (const auto& [number, outline] : d.outlines())
      points += static_cast<long long>(outline.size());
    benchmark::DoNotOptimize(points);
  }
  state.counters["points"] = static_cast<double>(points);
}

void api_evaluate(benchmark::State& state) {
  const dataindexbx::Assignments symbols = {{"w", 2.0}};
  for (auto _ : state) benchmark::DoNotOptimize(dataindexbx::evaluate("2*w + sin(0.5)", symbols));
}

}  // namespace

BENCHMARK(api_read)->Name("api/read_20000")->Unit(benchmark::kMillisecond);
BENCHMARK(api_outlines)->Name("api/outlines_20000")->Unit(benchmark::kMillisecond);
BENCHMARK(api_evaluate)->Name("api/evaluate_short")->Unit(benchmark::kMicrosecond);
