// Geometry: the polygon slicer and component outlines.
//
// slicer/<case>/ours sweeps a polygon through 10 000 increasing z (one extent per z) and is paired
// with slicer/<case>/build, building the same slicer from its outline, so the ratio says how many
// sweeps one build costs. Cases: a convex 10 000-vertex polygon (two active edges at any z) and
// a comb of 1 000 teeth (up to 2 000 active edges); backward_<case> queries alternate between two
// z, so every second query moves the line back and rebuilds the active list.
//
// outline/all_20000/ours computes the outline of every component of the generated 20 000-
// component design (inside the design's extent, as the outline command does) and is paired
// with outline/all_20000/read, reading that design.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "circuit/component.h"
#include "circuit/lifetime.h"
#include "design/reader.h"
#include "geometry/extent.h"
#include "geometry/outline.h"
#include "geometry/polygon.h"

namespace {

using namespace dibx;

constexpr int kQueries = 10000;

std::vector<PointXZ> convex_polygon(int vertices) {
  std::vector<PointXZ> p;
  p.reserve(static_cast<std::size_t>(vertices) + 1);
  for (int i = 0; i < vertices; ++i) {
    const double a = 2 * M_PI * i / vertices;
    p.push_back({100 * std::cos(a), 100 * std::sin(a)});
  }
  p.push_back(p.front());
  return p;
}

// Teeth of width 1 and length 100 standing on a base from z -1 to 0, one every 2 in x.
std::vector<PointXZ> comb(int teeth) {
  std::vector<PointXZ> p;
  p.reserve(4 * static_cast<std::size_t>(teeth) + 3);
  p.push_back({0, -1});
  p.push_back({2.0 * teeth, -1});
  for (int t = teeth - 1; t >= 0; --t) {
    const double x = 2.0 * t;
    p.push_back({x + 1, 0});
    p.push_back({x + 1, 100});
    p.push_back({x, 100});
    p.push_back({x, 0});
  }
  p.push_back(p.front());
  return p;
}

const std::vector<PointXZ>& shape(int which) {
  static const std::vector<PointXZ> convex = convex_polygon(10000);
  static const std::vector<PointXZ> teeth = comb(1000);
  return which == 0 ? convex : teeth;
}

template <int Shape>
void slicer_build(benchmark::State& state) {
  const std::vector<PointXZ>& p = shape(Shape);
  PolygonSlicer s;
  for (auto _ : state) {
    polygon_build(s, static_cast<int>(p.size()), p.data());
    benchmark::DoNotOptimize(s.edges.data());
  }
}

template <int Shape>
void slicer_sweep(benchmark::State& state) {
  const std::vector<PointXZ>& p = shape(Shape);
  PolygonSlicer s;
  polygon_build(s, static_cast<int>(p.size()), p.data());
  const double step = (s.zmax - s.zmin) / kQueries;
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kQueries; ++i) {
      double lower = 0;
      double upper = 0;
      polygon_extent(s, s.zmin + (i + 0.5) * step, lower, upper);
      sum += upper - lower;
    }
    benchmark::DoNotOptimize(sum);
    polygon_sweep_to(s, s.zmin - 1);  // back to the start for the next pass
  }
}

// Queries alternating between 40 % and 60 % of the z range: every second one goes back.
template <int Shape>
void slicer_backward(benchmark::State& state) {
  const std::vector<PointXZ>& p = shape(Shape);
  PolygonSlicer s;
  polygon_build(s, static_cast<int>(p.size()), p.data());
  const double low = s.zmin + 0.4 * (s.zmax - s.zmin);
  const double high = s.zmin + 0.6 * (s.zmax - s.zmin);
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kQueries; ++i) {
      double lower = 0;
      double upper = 0;
      polygon_extent(s, i % 2 ? high : low, lower, upper);
      sum += upper - lower;
    }
    benchmark::DoNotOptimize(sum);
  }
}

// The generated design, written once.
struct OutlineDesign {
  bench::TempBenchDir dir;
  std::string path;
  OutlineDesign() {
    path = (dir.path / "design20000.ind").string();
    const std::string text = bench::generate_design(20000);
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
};
OutlineDesign& outline_design() {
  static OutlineDesign d;
  return d;
}

void outline_all(benchmark::State& state) {
  CircuitPtr design(circuit_read(outline_design().path.c_str()));
  if (!design) {
    state.SkipWithError("design did not read");
    return;
  }
  for (auto _ : state) {
    Box window;
    circuit_extent(*design, window);
    long long points = 0;
    for (int n = 1; n <= design->component_count; ++n) {
      int count = 0;
      const PointXZ* p = nullptr;
      component_outline(*circuit_component(design.get(), n), window, count, p);
      points += count;
    }
    benchmark::DoNotOptimize(points);
  }
}

void outline_read(benchmark::State& state) {
  for (auto _ : state) {
    CircuitPtr design(circuit_read(outline_design().path.c_str()));
    benchmark::DoNotOptimize(design.get());
  }
}

}  // namespace

BENCHMARK(slicer_sweep<0>)->Name("slicer/convex_10000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(slicer_build<0>)->Name("slicer/convex_10000/build")->Unit(benchmark::kMicrosecond);
BENCHMARK(slicer_sweep<1>)->Name("slicer/comb_1000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(slicer_build<1>)->Name("slicer/comb_1000/build")->Unit(benchmark::kMicrosecond);
BENCHMARK(slicer_backward<0>)
    ->Name("slicer/backward_convex_10000/ours")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(slicer_build<0>)
    ->Name("slicer/backward_convex_10000/build")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(slicer_backward<1>)
    ->Name("slicer/backward_comb_1000/ours")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(slicer_build<1>)->Name("slicer/backward_comb_1000/build")->Unit(benchmark::kMicrosecond);
BENCHMARK(outline_all)->Name("outline/all_20000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(outline_read)->Name("outline/all_20000/read")->Unit(benchmark::kMillisecond);
