// The electrode utility: the index update of a 256 x 256 grid per propagation step (against
// one userdata_value2 call per point). The field program's solver is in poisson_bench.cpp.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "fdtd/electrodes.h"
#include "geometry/context.h"
#include "runtime/paths.h"
#include "symbols/design_handle.h"
#include "symbols/userdata.h"
#include "tools/design_file.h"

namespace dibx {
namespace {

// One electrode group whose result the shipped solver computed, in a work directory.
class Setup {
 public:
  Setup() {
    // Comes first because "d.ind" is a relative name: the design is written to and read from the
    // temporary directory. The change holds for the whole process.
    std::filesystem::current_path(dir_.path);
    // The solver built beside this program.
    std::string dir = program_directory();
    const char* path = std::getenv("PATH");
    // Prepended, so a solver beside this program is found before another of the same name; an
    // unset PATH counts as empty.
    setenv("PATH", (dir + ":" + (path ? path : "")).c_str(), 1);
    // Both segments move by 1 in x over z = 0 to 2000, so their mean x is 0 at the start, 0.5 at z
    // = 1000 and 1 at the end. add_index_per_point relies on this slope.
    std::ofstream("d.ind") << R"(alpha = 0
delta = 0
width = 1
height = 1
electrode_dx = 0.25
electrode_dy = 0.25
electrode_xmin = -30
electrode_xmax = 30
electrode_ymin = -20
electrode_ymax = 10
electrode_tol = 1e-8
electrode_layer_table 0
	height_0 = 0.3
	epsx_0 = 3.9
	epsy_0 = 3.9
	rx_0 = 0
	ry_0 = 0
	n0_0 = 1.45
	height_1 = 20
	epsx_1 = 28
	epsy_1 = 43
	rx_1 = 30.9
	ry_1 = 8.6
	n0_1 = 2.14
end electrode_layer_table
segment 1
	begin.x = -10
	begin.z = 0
	begin.width = 12
	begin.height = 0.5
	end.x = -9
	end.z = 2000
	end.width = 12
	end.height = 0.5
	electrode_type = 1
	electrode_parameter = 5
end segment
segment 2
	begin.x = 10
	begin.z = 0
	begin.width = 12
	begin.height = 0.5
	end.x = 11
	end.z = 2000
	end.width = 12
	end.height = 0.5
	electrode_type = 1
	electrode_parameter = -5
end segment
)";
    std::string error;
    design_ = cli::read_design("d.ind", {}, error);
    if (!design_) throw std::runtime_error("design: " + error);
    set_current_design(design_.get());
    set_geometry_circuit(design_.get());
    electrode_setup();
    // The count is tested first, so group 1 is only looked at when it exists.
    if (electrode_group_count() != 1 || !electrode_group(1)->result)
      throw std::runtime_error("no electrode result (is poisson beside the benchmark?)");
    // Gives 257 points per axis, from -12 to 12 in x (step 0.09375) and from -6 to 0 in y.
    for (int i = 0; i <= kSide; ++i) {
      x_.push_back(-12 + 24.0 * i / kSide);
      y_.push_back(-6 + 6.0 * i / kSide);
    }
    rows_.assign(kSide + 1, std::vector<double>(kSide + 1, 2.14));
    // These pointers lead into the buffers of rows_, so its rows must not be resized afterwards.
    for (auto& row : rows_) grid_.push_back(row.data());
  }
  ~Setup() {
    // Runs before the members are destroyed, so the global state lets go of the design while
    // design_ still owns it.
    reset_electrode_state();
    set_current_design(nullptr);
    reset_geometry_context();
  }
  static constexpr int kSide = 256;
  bench::TempBenchDir dir_;
  CircuitPtr design_;
  std::vector<double> x_, y_;
  std::vector<std::vector<double>> rows_;
  std::vector<double*> grid_;
};

// Built on first use and shared by the benchmarks here, so the solver's work is done once; callers
// fetch it before their timed loop.
Setup& setup() {
  static Setup s;
  return s;
}

void add_index(benchmark::State& state, double z) {
  Setup& s = setup();
  for (auto _ : state) {
    electrode_add_index(Setup::kSide, Setup::kSide, s.x_.data(), s.y_.data(), s.grid_.data(), z, 0,
                        0);
    benchmark::ClobberMemory();
  }
  // Past the segments' end at z = 2000 no item rate is given; at z = 1000 an iteration counts
  // 65536 points.
  if (z <= 2000) state.SetItemsProcessed(state.iterations() * Setup::kSide * Setup::kSide);
}
void add_index_ours(benchmark::State& state) { add_index(state, 1000); }
void add_index_outside(benchmark::State& state) { add_index(state, 2500); }

// The same update with one userdata_value2 call per point.
void add_index_per_point(benchmark::State& state) {
  Setup& s = setup();
  const ElectrodeGroup& g = *electrode_group(1);
  const double z = 1000;
  for (auto _ : state) {
    // The members' mean position at z (their x moves by 1 over 2000) less the reference.
    const double shift = z / 2000 - g.reference_x;
    // Indices start at 1, leaving row 0 and column 0 untouched, so 256 x 256 of the 257 x 257
    // points are updated.
    for (int i = 1; i <= Setup::kSide; ++i) {
      double* row = s.grid_[std::size_t(i)];
      for (int j = 1; j <= Setup::kSide; ++j) {
        // Moves the point back to where the result was computed: with reference_x 0, the shift at
        // z = 1000 is 0.5 and x = 3 is looked up at 2.5. The sum builds up in the shared grid from
        // one iteration to the next.
        row[j] +=
            userdata_value2(g.result, s.x_[std::size_t(i)] - shift, s.y_[std::size_t(j)]).real();
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * Setup::kSide * Setup::kSide);
}

BENCHMARK(add_index_ours)->Name("electrodes/add_index_256x256/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(add_index_per_point)
    ->Name("electrodes/add_index_256x256/per_point")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(add_index_outside)
    ->Name("electrodes/add_index_outside_span")
    ->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace dibx
