// The run-parameter read-out on the generated 20 000-component design (its layout analysis
// walks every component) beside the design's extent alone, the floor of any layout scan.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "circuit/lifetime.h"
#include "design/reader.h"
#include "fdtd/sim_params.h"
#include "geometry/extent.h"

namespace {

using namespace dibx;

constexpr int kComponents = 20000;

// The generated design, read once with the symbols a read-out needs.
struct Design {
  bench::TempBenchDir dir;
  CircuitPtr circuit;
  Design() {
    const std::string path = (dir.path / "setup.ind").string();
    // The run's symbols go before the blocks.
    const std::string text = "free_space_wavelength = 1.55\nbackground_index = 1.45\n" +
                             bench::generate_design(kComponents);
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    circuit.reset(circuit_read(path.c_str()));
  }
};
Design& design() {
  static Design d;
  return d;
}

void read_out(benchmark::State& state) {
  Circuit* circuit = design().circuit.get();
  if (!circuit) {
    state.SkipWithError("design did not read");
    return;
  }
  SimGrid grid{};
  double kvals[3];
  for (auto _ : state) {
    if (!read_sim_params(circuit, grid, kvals)) {
      state.SkipWithError("read-out failed");
      break;
    }
    benchmark::DoNotOptimize(grid);
  }
}

void extent_only(benchmark::State& state) {
  const Circuit* circuit = design().circuit.get();
  if (!circuit) {
    state.SkipWithError("design did not read");
    return;
  }
  for (auto _ : state) {
    Box box;
    circuit_extent(*circuit, box);
    benchmark::DoNotOptimize(box);
  }
}

}  // namespace

BENCHMARK(read_out)->Name("sim_params/read_20000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(extent_only)->Name("sim_params/read_20000/circuit_extent")->Unit(benchmark::kMillisecond);
