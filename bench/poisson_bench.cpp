// The field program's solver on a phase shifter (buffer over an electro-optic layer, two
// electrodes with opposite voltages, the bottom side grounded, dy = dx/2) to a relative
// residual of 1e-10:
// - poisson/solve_1e5_nodes: the multigrid preconditioner against incomplete Cholesky and
//   plain Jacobi on about 1e5 nodes;
// - poisson/process_<N>/ours against .../solve: the whole `poisson` program (reading its
//   inputs, the solve, the index change and writing it) in a process of its own, on the same
//   phase shifter at 1e6 and 4e6 nodes, against the solve alone in this process (wall time);
// - poisson/vs_pfmg/<N> (when hypre was found): the same assembled system solved by hypre's
//   structured multigrid (PFMG-preconditioned CG from its Struct interface) at 1e4 ... 4e6
//   nodes, CPU time, median of 5 interleaved rounds; both solutions must agree to 1e-8 V. At
//   exit a table of the time and iteration ratios and the fitted growth exponents of time
//   with the node count.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tools/poisson/solver.h"

extern char** environ;

#ifdef DIBX_HAVE_HYPRE
#include <HYPRE_struct_ls.h>
#include <HYPRE_utilities.h>
#include <mpi.h>

#include <cstdlib>
#endif

namespace dibx {
namespace {

constexpr double kTol = 1e-10;

struct Problem {
  poisson::Window w;
  std::vector<poisson::Layer> layers;
  poisson::Fixed fixed;
};

// The phase shifter on about `nodes` nodes.
Problem phase_shifter(double nodes) {
  Problem p;
  const double dx = std::sqrt(63.2 * 31.5 * 2 / nodes);
  if (!poisson::make_window(-31.6, 31.6, -25, 6.5, dx, dx / 2, p.w))
    throw std::logic_error("window");
  p.layers = {{0.3, 3.9, 3.9, 0, 0, 1.45}, {20, 28, 43, 30.9, 8.6, 2.14}};
  const std::vector<poisson::Source> sources = {{-10, 0, 12, 0.5, 5, 1}, {10, 0, 12, 0.5, -5, 1}};
  poisson::fix_nodes(p.w, sources, false, {}, {}, {true, 0.0}, {}, p.fixed);
  return p;
}

poisson::SolveResult solve(const Problem& p, poisson::Preconditioner pc,
                           poisson::Array<double>& u) {
  return poisson::solve_field(p.w, p.layers, 1.0, p.fixed, kTol, 100000, pc, u);
}

void solve_1e5(benchmark::State& state, poisson::Preconditioner pc) {
  const Problem p = phase_shifter(1e5);
  poisson::Array<double> u;
  poisson::SolveResult r;
  for (auto _ : state) {
    r = solve(p, pc, u);
    benchmark::DoNotOptimize(u.data());
  }
  if (!r.converged) state.SkipWithError("no convergence");
  state.counters["nodes"] = static_cast<double>(p.w.nodes());
  state.counters["iterations"] = r.iterations;
}
void solve_ours(benchmark::State& state) { solve_1e5(state, poisson::Preconditioner::kMultigrid); }
void solve_mic(benchmark::State& state) {
  solve_1e5(state, poisson::Preconditioner::kIncompleteCholesky);
}
void solve_jacobi(benchmark::State& state) { solve_1e5(state, poisson::Preconditioner::kJacobi); }

// The phase shifter of phase_shifter() as the program's input files, and its arguments for
// about `nodes` nodes.
struct ProgramRun {
  bench::TempBenchDir dir;
  std::vector<std::string> args;
  explicit ProgramRun(double nodes) {
    const std::string base = (dir.path / "shifter").string();
    bench::write_text_file(
        base + ".lyr", "ElectrodeLayerFormat1\n2\n0.3 3.9 3.9 0 0 1.45\n20 28 43 30.9 8.6 2.14\n");
    bench::write_text_file(base + ".src",
                           "ElectrodeSourceFormat1\n2\n-10 0 12 0.5 5 1\n10 0 12 0.5 -5 1\n");
    const double dx = std::sqrt(63.2 * 31.5 * 2 / nodes);
    char step[64];
    std::snprintf(step, sizeof step, "%.17g", dx);
    char ystep[64];
    std::snprintf(ystep, sizeof ystep, "%.17g", dx / 2);
    args = {DIBX_POISSON,
            "-tol1e-10",
            std::string("-dx") + step,
            std::string("-dy") + ystep,
            "-x-31.6,31.6",
            "-y-25,6.5",
            "-bb0",
            base};
  }
  // Runs the program; false when it could not be started or failed.
  bool run() const {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }
};

template <int kNodes>
void process_ours(benchmark::State& state) {
  const ProgramRun program(kNodes);
  for (auto _ : state) {
    if (!program.run()) {
      state.SkipWithError("poisson failed");
      break;
    }
  }
}

template <int kNodes>
void process_solve(benchmark::State& state) {
  const Problem p = phase_shifter(kNodes);
  poisson::Array<double> u;
  poisson::SolveResult r;
  for (auto _ : state) {
    r = solve(p, poisson::Preconditioner::kMultigrid, u);
    benchmark::DoNotOptimize(u.data());
  }
  if (!r.converged) state.SkipWithError("no convergence");
  state.counters["nodes"] = static_cast<double>(p.w.nodes());
}

BENCHMARK(process_ours<1000000>)
    ->Name("poisson/process_1e6/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(process_solve<1000000>)
    ->Name("poisson/process_1e6/solve")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(process_ours<4000000>)
    ->Name("poisson/process_4e6/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(process_solve<4000000>)
    ->Name("poisson/process_4e6/solve")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

BENCHMARK(solve_ours)->Name("poisson/solve_1e5_nodes/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(solve_mic)->Name("poisson/solve_1e5_nodes/mic")->Unit(benchmark::kMillisecond);
BENCHMARK(solve_jacobi)->Name("poisson/solve_1e5_nodes/jacobi")->Unit(benchmark::kMillisecond);

#ifdef DIBX_HAVE_HYPRE

// hypre needs MPI (one process here); both are shut down at exit.
void start_hypre() {
  static const bool started = [] {
    MPI_Init(nullptr, nullptr);
    HYPRE_Init();
    std::atexit([] {
      HYPRE_Finalize();
      MPI_Finalize();
    });
    return true;
  }();
  (void)started;
}

// Solves the assembled system with PFMG-preconditioned CG (one V-cycle per step, symmetric
// red/black Gauss-Seidel, one sweep before and after, Galerkin coarse operators) from zero to
// |r| <= kTol |b|; x gets the solution (0 on fixed nodes), unpadded. Returns the iterations,
// negative when it did not converge.
int pfmg_solve(const poisson::FieldSystem& s, std::vector<double>& x) {
  const poisson::GridOperator& a = s.a;
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(a.nodes()), ny = a.ny;
  // hypre's first index runs fastest: it is our y.
  HYPRE_Int lower[2] = {0, 0}, upper[2] = {a.ny - 1, a.nx - 1};
  HYPRE_StructGrid grid;
  HYPRE_StructGridCreate(MPI_COMM_WORLD, 2, &grid);
  HYPRE_StructGridSetExtents(grid, lower, upper);
  HYPRE_StructGridAssemble(grid);
  // Symmetric storage: the centre and the lower neighbours along y and x.
  HYPRE_Int offsets[3][2] = {{0, 0}, {-1, 0}, {0, -1}};
  HYPRE_StructStencil stencil;
  HYPRE_StructStencilCreate(2, 3, &stencil);
  for (HYPRE_Int e = 0; e < 3; ++e) HYPRE_StructStencilSetElement(stencil, e, offsets[e]);
  HYPRE_StructMatrix A;
  HYPRE_StructMatrixCreate(MPI_COMM_WORLD, grid, stencil, &A);
  HYPRE_StructMatrixSetSymmetric(A, 1);
  HYPRE_StructMatrixInitialize(A);
  {
    const double* d = a.at(a.diag);
    const double* e = a.at(a.e);
    const double* nn = a.at(a.n);
    std::vector<double> values(3 * std::size_t(n));
    for (std::ptrdiff_t k = 0; k < n; ++k) {
      values[3 * k] = d[k];
      values[3 * k + 1] = -nn[k - 1];
      values[3 * k + 2] = -e[k - ny];
    }
    HYPRE_Int entries[3] = {0, 1, 2};
    HYPRE_StructMatrixSetBoxValues(A, lower, upper, 3, entries, values.data());
  }
  HYPRE_StructMatrixAssemble(A);
  HYPRE_StructVector b, xv;
  HYPRE_StructVectorCreate(MPI_COMM_WORLD, grid, &b);
  HYPRE_StructVectorCreate(MPI_COMM_WORLD, grid, &xv);
  HYPRE_StructVectorInitialize(b);
  HYPRE_StructVectorInitialize(xv);
  std::vector<double> values(a.at(s.b), a.at(s.b) + n);
  HYPRE_StructVectorSetBoxValues(b, lower, upper, values.data());
  std::fill(values.begin(), values.end(), 0.0);
  HYPRE_StructVectorSetBoxValues(xv, lower, upper, values.data());
  HYPRE_StructVectorAssemble(b);
  HYPRE_StructVectorAssemble(xv);

  HYPRE_StructSolver pcg, pfmg;
  HYPRE_StructPCGCreate(MPI_COMM_WORLD, &pcg);
  HYPRE_StructPCGSetTol(pcg, kTol);
  HYPRE_StructPCGSetTwoNorm(pcg, 1);
  HYPRE_StructPCGSetRelChange(pcg, 0);
  HYPRE_StructPCGSetMaxIter(pcg, 1000);
  HYPRE_StructPFMGCreate(MPI_COMM_WORLD, &pfmg);
  HYPRE_StructPFMGSetMaxIter(pfmg, 1);
  HYPRE_StructPFMGSetTol(pfmg, 0.0);
  HYPRE_StructPFMGSetZeroGuess(pfmg);
  HYPRE_StructPFMGSetRelaxType(pfmg, 2);
  HYPRE_StructPFMGSetRAPType(pfmg, 0);
  HYPRE_StructPFMGSetNumPreRelax(pfmg, 1);
  HYPRE_StructPFMGSetNumPostRelax(pfmg, 1);
  HYPRE_StructPCGSetPrecond(pcg, HYPRE_StructPFMGSolve, HYPRE_StructPFMGSetup, pfmg);
  HYPRE_StructPCGSetup(pcg, A, b, xv);
  HYPRE_StructPCGSolve(pcg, A, b, xv);
  HYPRE_Int iterations = 0;
  double residual = 0;
  HYPRE_StructPCGGetNumIterations(pcg, &iterations);
  HYPRE_StructPCGGetFinalRelativeResidualNorm(pcg, &residual);
  HYPRE_StructVectorGetBoxValues(xv, lower, upper, values.data());
  x = std::move(values);
  HYPRE_StructPFMGDestroy(pfmg);
  HYPRE_StructPCGDestroy(pcg);
  HYPRE_StructVectorDestroy(xv);
  HYPRE_StructVectorDestroy(b);
  HYPRE_StructMatrixDestroy(A);
  HYPRE_StructStencilDestroy(stencil);
  HYPRE_StructGridDestroy(grid);
  return residual <= kTol ? iterations : -iterations;
}

double cpu_seconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Slope of log y over log x, least squares.
double growth_exponent(const std::vector<double>& x, const std::vector<double>& y) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const double n = static_cast<double>(x.size());
  for (std::size_t k = 0; k < x.size(); ++k) {
    const double lx = std::log(x[k]), ly = std::log(y[k]);
    sx += lx;
    sy += ly;
    sxx += lx * lx;
    sxy += lx * ly;
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// The measured sizes, printed as one table at exit.
struct Row {
  double nodes, ours, pfmg;
  int it_ours, it_pfmg;
};
struct Table {
  std::vector<Row> rows;
  ~Table() {
    if (rows.empty()) return;
    std::printf("\npoisson vs hypre PFMG-PCG (CPU time, median of %d interleaved rounds)\n",
                kRounds);
    std::printf("  %10s %12s %12s %10s %14s\n", "nodes", "ours s", "pfmg s", "ours/pfmg",
                "iterations");
    std::vector<double> n, ours, pfmg;
    for (const Row& r : rows) {
      std::printf("  %10.0f %12.4f %12.4f %10.2f %8d / %d\n", r.nodes, r.ours, r.pfmg,
                  r.ours / r.pfmg, r.it_ours, r.it_pfmg);
      n.push_back(r.nodes);
      ours.push_back(r.ours);
      pfmg.push_back(r.pfmg);
    }
    if (rows.size() > 1) {
      std::printf("  time ~ N^%.2f (ours), N^%.2f (pfmg)\n", growth_exponent(n, ours),
                  growth_exponent(n, pfmg));
    }
  }
  static constexpr int kRounds = 5;
};
Table& table() {
  static Table t;
  return t;
}

void versus_pfmg(benchmark::State& state) {
  start_hypre();
  const Problem p = phase_shifter(static_cast<double>(state.range(0)));
  std::vector<double> ours_s, pfmg_s, x;
  poisson::Array<double> u;
  poisson::SolveResult ours;
  int pfmg = 0;
  for (auto _ : state) {
    for (int round = 0; round < Table::kRounds; ++round) {
      double t = cpu_seconds();
      ours = solve(p, poisson::Preconditioner::kMultigrid, u);
      ours_s.push_back(cpu_seconds() - t);
      t = cpu_seconds();
      pfmg = pfmg_solve(poisson::assemble_field(p.w, p.layers, 1.0, p.fixed), x);
      pfmg_s.push_back(cpu_seconds() - t);
    }
  }
  if (!ours.converged || pfmg <= 0) {
    state.SkipWithError("no convergence");
    return;
  }
  double worst = 0;
  for (std::size_t k = 0; k < u.size(); ++k) {
    if (!p.fixed.fixed[k]) worst = std::max(worst, std::abs(u[k] - x[k]));
  }
  if (!(worst <= 1e-8)) {
    state.SkipWithError("the solutions differ by more than 1e-8 V");
    return;
  }
  const Row row{static_cast<double>(p.w.nodes()), median(ours_s), median(pfmg_s), ours.iterations,
                pfmg};
  table().rows.push_back(row);
  state.counters["nodes"] = row.nodes;
  state.counters["ours_s"] = row.ours;
  state.counters["pfmg_s"] = row.pfmg;
  state.counters["ours/pfmg"] = row.ours / row.pfmg;
  state.counters["it_ours"] = row.it_ours;
  state.counters["it_pfmg"] = row.it_pfmg;
  state.counters["max_diff_V"] = worst;
}

BENCHMARK(versus_pfmg)
    ->Name("poisson/vs_pfmg")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(4000000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

#endif

}  // namespace
}  // namespace dibx
