// Launch profiles over 10^3 .. 10^6 points (Gaussian, rectangle and slab mode, one slab solve
// per profile) beside a bare loop computing exp(-(x/h)^2) over the same grid, the floor of any
// profile; a multimode launch of 50 guided modes on 10^4 points beside 50 such loops; and a
// radial field file of 1001 points turned into a 2001 x 2001 plane beside reading the line.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "circuit/lifetime.h"
#include "design/reader.h"
#include "fdtd/field_file.h"
#include "fdtd/launch.h"
#include "fdtd/sim_params.h"
#include "symbols/design_handle.h"
#include "symbols/userdata.h"

namespace {

using namespace dibx;
using Complex = std::complex<double>;

// A 32-wide guide of index 1.95 in 1.45 at wavelength 1.55 (54 guided TE modes), current and
// read out, with the launch symbols of `extra`.
struct Guide {
  bench::TempBenchDir dir;
  CircuitPtr circuit;
  explicit Guide(const std::string& extra) {
    const std::string path = (dir.path / "guide.ind").string();
    const std::string text =
        "free_space_wavelength = 1.55\nbackground_index = 1.45\ndelta = 0.5\nwidth = 32\n"
        "height = 1\nalpha = 0\ndimension = 2\n" +
        extra + "segment 1\n\tbegin.x = 0\n\tbegin.z = 0\n\tend.x = 0\n\tend.z = 10\nend segment\n";
    bench::write_text_file(path, text);
    circuit.reset(circuit_read(path.c_str()));
    SimGrid grid{};
    if (circuit && read_sim_params(circuit.get(), grid, nullptr)) {
      set_current_design(circuit.get());
      launch_select(1, 0);
    } else {
      circuit.reset();
    }
  }
};

std::vector<double> grid(int n, double half) {
  std::vector<double> x(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) x[i] = -half + 2 * half * (i - 1) / (n - 1);
  return x;
}

void profile(benchmark::State& state, const char* symbols, int n) {
  Guide guide(symbols);
  if (!guide.circuit) {
    state.SkipWithError("design did not read");
    return;
  }
  const std::vector<double> x = grid(n, 40);
  std::vector<Complex> field(x.size());
  for (auto _ : state) {
    launch_profile_2d(n, x.data(), field.data());
    benchmark::DoNotOptimize(field.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
  set_current_design(nullptr);
}

void gaussian(benchmark::State& state, int n) {
  profile(state, "launch_type = 3\nlaunch_width = 8\n", n);
}
void rectangle(benchmark::State& state, int n) {
  profile(state, "launch_type = 4\nlaunch_width = 8\n", n);
}
void slab(benchmark::State& state, int n) {
  profile(state, "launch_type = 2\nlaunch_mode = 3\n", n);
}

// exp(-(x/h)^2) over the grid, `repeat` times.
void exp_loop(benchmark::State& state, int n, int repeat) {
  const std::vector<double> x = grid(n, 40);
  std::vector<Complex> field(x.size());
  for (auto _ : state) {
    for (int r = 0; r < repeat; ++r) {
      for (int i = 1; i <= n; ++i) {
        const double a = x[i] / (4 + r * 1e-3);
        field[i] = std::exp(-a * a);
      }
      benchmark::DoNotOptimize(field.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void multimode(benchmark::State& state, int n) {
  profile(state, "launch_type = 5\nlaunch_mode = 0-49\nrandom_set = 1\n", n);
}

// A radial line of 1001 points, 0 .. 10 by 0.01.
struct RadialFile {
  bench::TempBenchDir dir;
  std::string path = (dir.path / "radial.dat").string();
  RadialFile() {
    std::string text = "1001 0 10 0 OUTPUT_REAL 1.5\n";
    for (int i = 0; i <= 1000; ++i) text += std::to_string(std::exp(-i * 0.001)) + "\n";
    bench::write_text_file(path, text);
  }
};

void radial_plane(benchmark::State& state) {
  RadialFile file;
  for (auto _ : state) {
    UserData ud;
    userdata_init(&ud);
    if (!read_field_file(file.path.c_str(), &ud, 1, 1)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(ud.grid);
    userdata_free(&ud);
  }
}

void radial_line(benchmark::State& state) {
  RadialFile file;
  for (auto _ : state) {
    UserData ud;
    userdata_init(&ud);
    if (!userdata_read(&ud, file.path.c_str())) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(ud.values);
    userdata_free(&ud);
  }
}

// Pairs are matched by name, so each size gets its own name without an argument suffix.
const bool registered = [] {
  using Fn = void (*)(benchmark::State&, int);
  struct Kind {
    const char* name;
    Fn fn;
  };
  const Kind kinds[] = {{"gaussian", gaussian}, {"rectangle", rectangle}, {"slab", slab}};
  for (const Kind& k : kinds) {
    for (int n : {1000, 10000, 100000, 1000000}) {
      const std::string stem = std::string("launch/") + k.name + "_" + std::to_string(n);
      benchmark::RegisterBenchmark((stem + "/ours").c_str(), k.fn, n)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark((stem + "/exp_loop").c_str(), exp_loop, n, 1)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::RegisterBenchmark("launch/multimode_50x10000/ours", multimode, 10000)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("launch/multimode_50x10000/exp_loop_x50", exp_loop, 10000, 50)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace

BENCHMARK(radial_plane)->Name("fieldfile/radial_1000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(radial_line)->Name("fieldfile/radial_1000/read_line")->Unit(benchmark::kMillisecond);
