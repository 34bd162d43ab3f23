// Layout resolution and flattening on generated designs.
//
// layout/resolve_<N>/ours reads and fully resolves a design of N components (each placed
// relative to the one before it, every tenth an arc, every fiftieth a quadratically tapered
// segment drawn as a polygon) against .../unresolved, the read of the same file alone.
// layout/resolve_double/ours reads the 40 000-component design against .../half, the
// 20 000-component one: the ratio shows how resolution scales.
// layout/flatten_20000/ours flattens a resolved design of 20 000 components of which 100 are
// circuit references against .../circuit_copy, a plain copy of the same design.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>

#include "bench/bench_support.h"
#include "circuit/lifetime.h"
#include "design/reader.h"
#include "design/references.h"

namespace {

using namespace dibx;

std::string generate_design(int components, int references, const std::string& part) {
  std::string s = "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 2\nstep = 5\nradius = 1000\n";
  s.reserve(static_cast<std::size_t>(components) * 140);
  char line[512];
  const int every = references > 0 ? components / references : 0;
  for (int n = 1; n <= components; ++n) {
    const int prev = n - 1;
    if (every > 0 && n % every == every / 2) {
      std::snprintf(line, sizeof line,
                    "\ncircuit_reference %d\n\tindfile = %s\n\tbegin.x = 0 rel end segment %d\n"
                    "\tbegin.z = 0 rel end segment %d\n\treference_angle = 5\nend "
                    "circuit_reference\n",
                    n, part.c_str(), prev, prev);
    } else if (n == 1) {
      std::snprintf(line, sizeof line, "\nsegment 1\n\tend.z = step\nend segment\n");
    } else if (n % 10 == 0) {
      std::snprintf(line, sizeof line,
                    "\nsegment %d\n\tposition_taper = TAPER_ARC\n\tarc_type = ARC_RADIUS\n"
                    "\tarc_radius = radius\n\tbegin.x = 0 rel end segment %d\n"
                    "\tbegin.z = 0 rel end segment %d\n\tend.x = 1 rel begin segment %d\n"
                    "\tend.z = step rel begin segment %d\nend segment\n",
                    n, prev, prev, n, n);
    } else if (n % 50 == 25) {
      std::snprintf(line, sizeof line,
                    "\nsegment %d\n\twidth_taper = TAPER_QUADRATIC\n\tas_polygon = 1\n"
                    "\tbegin.x = 0 rel end segment %d\n\tbegin.z = 0 rel end segment %d\n"
                    "\tend.x = 0 rel begin segment %d\n\tend.z = 10*step rel begin segment %d\n"
                    "\tend.width = 2*width\nend segment\n",
                    n, prev, prev, n, n);
    } else {
      std::snprintf(line, sizeof line,
                    "\nsegment %d\n\tbegin.x = 0 rel end segment %d\n"
                    "\tbegin.z = 0 rel end segment %d\n\tend.x = 0.5 rel begin segment %d\n"
                    "\tend.z = step rel begin segment %d\n\tend.width = width*1.5\nend segment\n",
                    n, prev, prev, n, n);
    }
    s += line;
  }
  return s;
}

struct Files {
  bench::TempBenchDir dir;
  Files() {
    bench::write_text_file(
        path("part"),
        "alpha = 0\ndelta = 0.01\nheight = 1\nwidth = 1\n"
        "segment 1\n\tend.z = 10\nend segment\n"
        "segment 2\n\tbegin.x = 0 rel end segment 1\n\tbegin.z = 0 rel end segment 1\n"
        "\tend.x = 3 rel begin segment 2\n\tend.z = 10 rel begin segment 2\nend segment\n");
    for (int n : {20000, 40000})
      bench::write_text_file(path(std::to_string(n)), generate_design(n, 0, ""));
    bench::write_text_file(path("refs"), generate_design(20000, 100, path("part")));
  }
  std::string path(const std::string& name) const {
    return (dir.path / ("layout_" + name + ".ind")).string();
  }
};

Files& files() {
  static Files f;
  return f;
}

void read_resolved(benchmark::State& state, const std::string& path, int count) {
  // One read before the timed ones: a host resolving design after design, whose freed records
  // serve the next one (the first read of a size also maps the pool's memory).
  CircuitPtr(circuit_read(path.c_str()));
  for (auto _ : state) {
    CircuitPtr design(circuit_read(path.c_str()));
    if (!design || design->component_count != count) {
      state.SkipWithError("design did not resolve");
      break;
    }
    benchmark::DoNotOptimize(design.get());
  }
}

template <int N>
void resolve(benchmark::State& state) {
  read_resolved(state, files().path(std::to_string(N)), N);
}

template <int N>
void unresolved(benchmark::State& state) {
  const std::string path = files().path(std::to_string(N));
  for (auto _ : state) {
    const int saved = std::exchange(reader_state().read_only, 1);
    CircuitPtr design(circuit_read_file(path.c_str()));
    reader_state().read_only = saved;
    if (!design || design->component_count != N) {
      state.SkipWithError("design did not read");
      break;
    }
    benchmark::DoNotOptimize(design.get());
  }
}

// The design with references, read and resolved (references loaded) but not flattened.
Circuit& referencing_design() {
  static CircuitPtr design = [] {
    CircuitPtr d(circuit_create());
    if (d && !circuit_load(d.get(), files().path("refs").c_str())) d.reset();
    return d;
  }();
  return *design;
}

void flatten(benchmark::State& state) {
  const Circuit& design = referencing_design();
  for (auto _ : state) {
    CircuitPtr flat(circuit_flatten(design));
    if (!flat) {
      state.SkipWithError("flattening failed");
      break;
    }
    benchmark::DoNotOptimize(flat.get());
  }
}

void copy(benchmark::State& state) {
  const Circuit& design = referencing_design();
  for (auto _ : state) {
    CircuitPtr target(circuit_create());
    circuit_copy(*target, design);
    benchmark::DoNotOptimize(target.get());
  }
}

}  // namespace

BENCHMARK(resolve<20000>)->Name("layout/resolve_20000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(unresolved<20000>)
    ->Name("layout/resolve_20000/unresolved")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(resolve<40000>)->Name("layout/resolve_double/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(resolve<20000>)->Name("layout/resolve_double/half")->Unit(benchmark::kMillisecond);
BENCHMARK(flatten)->Name("layout/flatten_20000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(copy)->Name("layout/flatten_20000/circuit_copy")->Unit(benchmark::kMillisecond);
