// Drawing and exporting a design: render/all_20000/ours draws the generated 20 000-component
// design as SVG (outlines, picture and its atomic write) and gds/all_20000/ours exports it as
// GDSII (outlines, boundaries, stream and its atomic write); each is paired with .../read,
// reading that design, so a ratio above 1 means the export costs less than the read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "circuit/lifetime.h"
#include "design/reader.h"
#include "export/gds_writer.h"
#include "export/layout_shapes.h"
#include "export/svg_render.h"
#include "geometry/context.h"
#include "runtime/file_io.h"

namespace {

using namespace dibx;

struct ExportDesign {
  bench::TempBenchDir dir;
  std::string path = (dir.path / "design20000.ind").string();
  std::string output = (dir.path / "out").string();
  ExportDesign() {
    if (!replace_file_atomically(path, bench::generate_design(20000))) {
      throw std::runtime_error("cannot write " + path);
    }
  }
};
ExportDesign& export_design() {
  static ExportDesign d;
  return d;
}

template <bool kSvg>
void export_all(benchmark::State& state) {
  CircuitPtr design(circuit_read(export_design().path.c_str()));
  if (!design) {
    state.SkipWithError("design did not read");
    return;
  }
  set_geometry_circuit(design.get());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string data;
    if constexpr (kSvg) {
      const Box window = default_svg_window(*design);
      data = render_svg(collect_shapes(*design, window), window, 800);
    } else {
      Box window;
      circuit_extent(*design, window);
      std::vector<GdsBoundary> boundaries;
      std::string error;
      const GdsOptions options;
      if (!gds_boundaries(collect_shapes(*design, window), options, boundaries, error)) {
        state.SkipWithError(error.c_str());
        break;
      }
      data = gds_stream(boundaries, options);
    }
    if (!replace_file_atomically(export_design().output, data)) {
      state.SkipWithError("cannot write the output");
      break;
    }
    bytes = data.size();
  }
  set_geometry_circuit(nullptr);
  state.counters["output_bytes"] = static_cast<double>(bytes);
}

void read_design(benchmark::State& state) {
  for (auto _ : state) {
    CircuitPtr design(circuit_read(export_design().path.c_str()));
    benchmark::DoNotOptimize(design.get());
  }
}

}  // namespace

BENCHMARK(export_all<true>)->Name("render/all_20000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(read_design)->Name("render/all_20000/read")->Unit(benchmark::kMillisecond);
BENCHMARK(export_all<false>)->Name("gds/all_20000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(read_design)->Name("gds/all_20000/read")->Unit(benchmark::kMillisecond);
