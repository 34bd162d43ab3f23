// The simulation set-up commands: `estimate` and `boundaries`.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <type_traits>

#include "fdtd/boundaries.h"
#include "fdtd/estimates.h"
#include "fdtd/run_estimate.h"
#include "fdtd/sim_params.h"
#include "runtime/error.h"
#include "runtime/numbers.h"
#include "symbols/design_handle.h"
#include "tools/cli.h"
#include "tools/command_args.h"
#include "tools/design_args.h"
#include "tools/design_file.h"

namespace dibx::cli {

namespace {

// What `estimate` was asked to do: parse_estimate fills it from the options, and cmd_estimate
// fills it from the design when no section is named. The -1 in tool and dimension means "not
// given", which is how the option checks notice that they were used.
struct EstimateRequest {
  bool params = false;
  bool memory = false;
  int grid[3] = {0, 0, 0};  // nx, ny, nz
  int tool = -1;
  int dimension = -1;
  int use_master = 0;
  int parts = 1;
  int policy = 0;
  bool display = false;
  int display_mode = 0;
  int dims = 2;
  double axes[9] = {};  // dx xmin xmax dy ymin ymax dz zmin zmax
};

// Parses the options of `estimate`; an empty text on success, else the usage message.
std::string parse_estimate(const Args& rest, EstimateRequest& q) {
  // --parts and --policy default to 1 and 0, values a user may also type, so the fields can't show
  // whether the options appeared; this flag does.
  bool master_options = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& a = rest[i];
    if (a == "--params") {
      q.params = true;
    } else if (a == "--memory") {
      // take_numbers moves i onto the last value it reads, so the loop goes on with the next
      // option: for `--memory 100 1 200` at i = 0, i ends at 3. A count of 0 is accepted.
      if (!take_numbers(rest, i, q.grid, 3) || q.grid[0] < 0 || q.grid[1] < 0 || q.grid[2] < 0)
        return "--memory needs NX NY NZ (whole numbers, not negative)";
      q.memory = true;
    } else if (a == "--tool" || a == "--dimension" || a == "--parts" || a == "--policy") {
      // The four integer options differ only in the field they fill, so one branch picks the
      // target and shares the parsing.
      int* target = a == "--tool"        ? &q.tool
                    : a == "--dimension" ? &q.dimension
                    : a == "--parts"     ? &q.parts
                                         : &q.policy;
      if (!take_numbers(rest, i, target, 1)) return a + " needs an integer";
      master_options = master_options || a == "--parts" || a == "--policy";
    } else if (a == "--use-master") {
      q.use_master = 1;
    } else if (a == "--display") {
      int head[2];
      // Eleven values in two reads: MODE and DIMS must be integers, the nine after them decimal
      // numbers. The first read leaves i on DIMS, so the second starts at DX; swapping the calls
      // would change the order of the arguments.
      if (!take_numbers(rest, i, head, 2) || !take_numbers(rest, i, q.axes, 9))
        return "--display needs MODE DIMS DX XMIN XMAX DY YMIN YMAX DZ ZMIN ZMAX";
      q.display_mode = head[0];
      q.dims = head[1];
      q.display = true;
    } else {
      return "unknown option '" + a + "'";
    }
  }
  // Checked after the loop, so that the options may come in any order: `--tool 1 --memory 10 1 10`
  // is as good as the reverse.
  const bool memory_options = q.tool != -1 || q.dimension != -1 || q.use_master || master_options;
  if (memory_options && !q.memory) return "--tool, --dimension and --use-master go with --memory";
  if (master_options && !q.use_master) return "--parts and --policy go with --use-master";
  return {};
}

void print_params(std::ostream& os, const SimParams& p) {
  int count = 0;
  const SimParamField* fields = sim_param_fields(count);
  for (int i = 0; i < count; ++i) put(os, fields[i].name, sim_param_value(p, fields[i]));
}

void print_grid(std::ostream& os, const SimGrid& g, const double kvals[3]) {
  const char* names[] = {"dx", "xmin", "xmax", "dy", "ymin", "ymax", "dz", "zmin", "zmax"};
  // Paired with names by index: both arrays need the same order and nine entries.
  const double values[] = {g.dx, g.xmin, g.xmax, g.dy, g.ymin, g.ymax, g.dz, g.zmin, g.zmax};
  for (int i = 0; i < 9; ++i) put(os, names[i], values[i]);
  put(os, "kval_background", kvals[0]);
  put(os, "kval_middle", kvals[1]);
  put(os, "kval_mode", kvals[2]);
}

void print_display(std::ostream& os, const DisplayEstimate& e) {
  put(os, "display_dx", e.dx);
  put(os, "display_dy", e.dy);
  put(os, "display_dz", e.dz);
  put(os, "display_dz2", e.dz2);
  put(os, "time", e.time);
}

}  // namespace

// Without a section option it prints every section and derives the inputs of the memory and
// display estimates from the design. Otherwise it prints the requested ones, in the fixed order
// params, memory, display, whatever their order on the command line.
int cmd_estimate(const Args& args, Io io) {
  const Command& self = command("estimate");
  std::string file;
  Args assignments, rest;
  int status = kExitUsage;
  if (!split_args(self, args, file, assignments, rest, io, status)) return status;
  EstimateRequest q;
  const std::string problem = parse_estimate(rest, q);
  if (!problem.empty()) return usage_error(self, problem, io);
  // Taken before the block below sets q.memory and q.display; later the flags could no longer tell
  // a bare `estimate` from one with options.
  const bool everything = !q.params && !q.memory && !q.display;

  CircuitPtr design = load_design(self, file, assignments, io, status);
  if (!design) return status;
  // Declared after design, so it is destroyed first: the current design is cleared before the
  // circuit is released.
  const CurrentDesign current(design.get());

  SimGrid grid{};
  double kvals[3] = {0, 0, 0};
  if (everything || q.params) {
    sync_output(io);
    // sim_params() is read only once this has succeeded; grid and kvals are used further down when
    // everything is printed.
    if (!read_sim_params(design.get(), grid, kvals)) return kExitFailure;
    print_params(io.out, sim_params());
  }
  if (everything) {
    print_grid(io.out, grid, kvals);
    const SimParams& p = sim_params();
    // The FDTD grid covers the same domain with its own cells, not the propagation steps.
    const double fdtd_dx = fdtd_cell("fdtd_grid_size_x", p);
    const double fdtd_dy = fdtd_cell("fdtd_grid_size_y", p);
    const double fdtd_dz = fdtd_cell("fdtd_grid_size_z", p);
    put(io.out, "fdtd_dx", fdtd_dx);
    put(io.out, "fdtd_dy", fdtd_dy);
    put(io.out, "fdtd_dz", fdtd_dz);
    // These counts size the memory estimate. A design that is not three-dimensional gets ny = 1, a
    // single cell across y.
    const int nx = grid_cells(fdtd_dx, grid.xmin, grid.xmax);
    const int ny = p.dimension == 3 ? grid_cells(fdtd_dy, grid.ymin, grid.ymax) : 1;
    const int nz = grid_cells(fdtd_dz, grid.zmin, grid.zmax);
    // From here the request is filled in as if the options had been typed, so the two sections
    // below serve both ways of calling.
    q.memory = true;
    q.grid[0] = nx, q.grid[1] = ny, q.grid[2] = nz;
    q.tool = 1;
    q.dimension = p.dimension;
    q.display = true;
    // The symbol read depends on the design having been made current above.
    q.display_mode = sym_get_int("display_mode", 0);
    q.dims = p.dimension;
    // The display estimate works on the propagation steps, not on the FDTD cells computed above.
    // The order is that of EstimateRequest::axes.
    const double axes[9] = {grid.dx,   grid.xmin, grid.xmax, grid.dy,  grid.ymin,
                            grid.ymax, grid.dz,   grid.zmin, grid.zmax};
    std::copy(axes, axes + 9, q.axes);
  }
  if (q.memory) {
    // Pushes out the lines already written to io.out, so that anything the library prints during
    // the estimate follows them.
    sync_output(io);
    // -1.0 is the result when the library ends the work early, so any negative number counts as a
    // failure below, while 0 is printed as a result.
    const double mb = run_trapped(
        [&] {
          return get_required_memory(design.get(), q.grid[0], q.grid[1], q.grid[2], q.tool,
                                     q.dimension, q.use_master, q.parts, q.policy);
        },
        -1.0);
    if (mb < 0) return kExitFailure;
    put(io.out, "memory_mb", mb);
  }
  if (q.display) {
    DisplayEstimate e{};
    const double* a = q.axes;
    // A refusal here comes after the earlier sections have been printed, so the output may be
    // partial when the exit status reports failure.
    if (!estimate_display_and_time(q.display_mode, q.dims, a[0], a[1], a[2], a[3], a[4], a[5], a[6],
                                   a[7], a[8], e)) {
      io.err << "dataindexbx estimate: no display estimate: a step is not positive or a range "
                "is reversed\n";
      return kExitFailure;
    }
    print_display(io.out, e);
  }
  return kExitOk;
}

// Two uses: with --round it prints xmax and dx for a given range, without it the six boundary
// conditions of the design. The options are checked in full before the design is loaded, so a
// usage error costs no file read.
int cmd_boundaries(const Args& args, Io io) {
  const Command& self = command("boundaries");
  std::string file;
  Args assignments, rest;
  int status = kExitUsage;
  if (!split_args(self, args, file, assignments, rest, io, status)) return status;
  bool round = false;
  double range[3] = {0, 0, 0};  // xmin xmax dx
  int mode = 0;
  // Needed because 0 is both the default mode and one a user may type.
  bool mode_given = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == "--round") {
      if (!take_numbers(rest, i, range, 3))
        return usage_error(self, "--round needs XMIN XMAX DX", io);
      round = true;
    } else if (rest[i] == "--mode") {
      if (!take_numbers(rest, i, &mode, 1)) return usage_error(self, "--mode needs an integer", io);
      mode_given = true;
    } else {
      return usage_error(self, "unknown option '" + rest[i] + "'", io);
    }
  }
  if (mode_given && !round) return usage_error(self, "--mode goes with --round", io);
  CircuitPtr design = load_design(self, file, assignments, io, status);
  if (!design) return status;
  if (round) {
    // xmax and dx are printed as they stand after this call; xmin is not reported.
    grid_round(design.get(), range[0], range[1], range[2], mode);
    put(io.out, "xmax", range[1]);
    put(io.out, "dx", range[2]);
    return kExitOk;
  }
  // Not initialised here: fdtd_boundary_conditions has to set all six, in the order of the names
  // below, which are matched to them by index.
  std::int32_t sides[6];
  fdtd_boundary_conditions(design.get(), sides[0], sides[1], sides[2], sides[3], sides[4],
                           sides[5]);
  const char* names[] = {"left", "right", "bottom", "top", "front", "back"};
  for (int i = 0; i < 6; ++i) io.out << names[i] << ' ' << sides[i] << '\n';
  return kExitOk;
}

}  // namespace dibx::cli
