// Grating sections of a long chain of segments against the one pass over the components'
// extents that any division into sections needs: the ratio shows what the sort, the section
// lists and the grating choice cost on top of it.
#include <benchmark/benchmark.h>

#include <vector>

#include "circuit/component.h"
#include "circuit/lifetime.h"
#include "circuit/param.h"
#include "geometry/context.h"
#include "geometry/extent.h"
#include "geometry/grating.h"
#include "geometry/taper.h"

namespace dibx {
namespace {

constexpr int kChain = 20000;

// `count` segments of length 10 end to end along z, every tenth a grating over its width, and
// a second one stacked on every hundredth (the same grating, so no warning).
CircuitPtr chained_segments(int count) {
  CircuitPtr design(circuit_create());
  UserFunction& uf = design->user_tapers[0];
  uf.type = UF_GRATING;
  set_param(uf.gr_period, 0.5);
  set_param(uf.gr_duty, 0.5);
  for (int i = 0; i < count; ++i) {
    const int stacked = i % 100 == 0 ? 2 : 1;
    for (int k = 0; k < stacked; ++k) {
      const int number = circuit_add_component(*design, kSegment);
      Component& c = *circuit_component(design.get(), number);
      c.profile_type = 1;
      set_param(c.endpoints[kBegin].z, 10.0 * i);
      set_param(c.endpoints[kEnd].z, 10.0 * (i + 1));
      set_param(c.endpoints[kBegin].width, 1);
      set_param(c.endpoints[kEnd].width, 1);
      c.segment.width_taper = i % 10 == 0 ? TAPER_USER_1 : TAPER_LINEAR;
    }
  }
  return design;
}

void sections_ours(benchmark::State& state) {
  CircuitPtr design = chained_segments(kChain);
  set_geometry_circuit(design.get());
  std::vector<GratingSection> sections;
  for (auto _ : state) {
    benchmark::DoNotOptimize(grating_sections(*design, sections));
  }
  state.counters["sections"] = static_cast<double>(sections.size());
  set_geometry_circuit(nullptr);
}

void sections_extents(benchmark::State& state) {
  CircuitPtr design = chained_segments(kChain);
  set_geometry_circuit(design.get());
  for (auto _ : state) {
    double sum = 0;
    for (int i = 1; i <= design->component_count; ++i) {
      Box box;
      component_extent(*circuit_component(design.get(), i), 0, box);
      sum += box.zmax;
    }
    benchmark::DoNotOptimize(sum);
  }
  set_geometry_circuit(nullptr);
}

BENCHMARK(sections_ours)->Name("grating/sections_20000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(sections_extents)->Name("grating/sections_20000/extents")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dibx
