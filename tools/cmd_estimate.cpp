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
#include "tools/command_output.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"

namespace dibx::cli {

namespace {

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

// The request the options make; an empty text on success, else the usage message.
std::string read_request(const ParsedArgs& args, EstimateRequest& q) {
  q.params = args.has("--params");
  q.memory = args.has("--memory");
  for (int k = 0; k < 3; ++k) q.grid[k] = args.integer("--memory", 0, k);
  q.tool = args.integer("--tool", -1);
  q.dimension = args.integer("--dimension", -1);
  q.use_master = args.has("--use-master") ? 1 : 0;
  q.parts = args.integer("--parts", 1);
  q.policy = args.integer("--policy", 0);
  q.display = args.has("--display");
  q.display_mode = args.integer("--display", 0, 0);
  q.dims = args.integer("--display", 2, 1);
  for (int k = 0; k < 9; ++k) q.axes[k] = args.number("--display", 0, 2 + k);
  const bool master_options = args.has("--parts") || args.has("--policy");
  const bool memory_options =
      args.has("--tool") || args.has("--dimension") || q.use_master || master_options;
  if (memory_options && !q.memory) return "--tool, --dimension and --use-master go with --memory";
  if (master_options && !q.use_master) return "--parts and --policy go with --use-master";
  return {};
}

void print_params(std::ostream& os, const SimParams& p) {
  int count = 0;
  const SimParamField* fields = sim_param_fields(count);
  for (int i = 0; i < count; ++i) put(os, fields[i].name, sim_param_value(p, fields[i]));
}

void print_display(std::ostream& os, const DisplayEstimate& e) {
  put(os, "display_dx", e.dx);
  put(os, "display_dy", e.dy);
  put(os, "display_dz", e.dz);
  put(os, "display_dz2", e.dz2);
  put(os, "time", e.time);
}

int run(const Command& self, const ParsedArgs& args, Io io) {
  EstimateRequest q;
  const std::string problem = read_request(args, q);
  if (!problem.empty()) return usage_error(self, problem, io);
  const bool everything = !q.params && !q.memory && !q.display;

  const DesignSession design(self, args.file, args.assignments, io);
  if (!design) return design.status();

  if (everything) {
    // The whole estimate, as the library composes it; what it gathered before a failure is
    // printed too.
    sync_output(io);
    std::vector<NamedValue> values;
    std::string error;
    const bool ok = run_estimate(*design, values, error);
    for (const NamedValue& v : values) put(io.out, v.name.c_str(), v.value);
    if (ok) return kExitOk;
    return error.empty() ? kExitFailure : failure(self, error, io);
  }
  if (q.params) {
    sync_output(io);
    SimGrid grid{};
    double kvals[3] = {0, 0, 0};
    if (!read_sim_params(design.get(), grid, kvals)) return kExitFailure;
    print_params(io.out, sim_params());
  }
  if (q.memory) {
    sync_output(io);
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
    if (!estimate_display_and_time(q.display_mode, q.dims, a[0], a[1], a[2], a[3], a[4], a[5], a[6],
                                   a[7], a[8], e)) {
      return failure(self, "no display estimate: a step is not positive or a range is reversed",
                     io);
    }
    print_display(io.out, e);
  }
  return kExitOk;
}

}  // namespace

Command estimate_command() {
  static const Syntax syntax{
      .options = {{"--params", nullptr, "",
                   "print the run parameters read from the design's symbols"},
                  {"--memory", nullptr, "NX NY NZ", "print the FDTD memory estimate of a grid",
                   ValueType::kInt, nullptr, 0},
                  {"--tool", nullptr, "T", "the tool of the memory estimate (-1: the design's)",
                   ValueType::kInt},
                  {"--dimension", nullptr, "D", "its dimension (-1: the design's)",
                   ValueType::kInt},
                  {"--use-master", nullptr, "", "the x cells are one of P parts chosen by Q"},
                  {"--parts", nullptr, "P", "the parts of --use-master", ValueType::kInt},
                  {"--policy", nullptr, "Q", "the policy of --use-master", ValueType::kInt},
                  {"--display", nullptr, "MODE DIMS DX XMIN XMAX DY YMIN YMAX DZ ZMIN ZMAX",
                   "print display steps and run time of a grid", ValueType::kNumber, "ii"}},
      .forms = {"[DESIGN.ind] [NAME=VALUE ...] [--params] [--memory [--tool] [--dimension] "
                "[--use-master --parts --policy]] [--display]"},
      .max_positional = 1,
  };
  static constexpr const char* description =
      "Reads the design file (with the assignments applied after it), or builds an in-memory\n"
      "design whose symbols are the assignments, and prints one 'name value' line per\n"
      "quantity (numbers with %.17g):\n"
      "  --params   the run parameters read from the design's symbols;\n"
      "  --memory   the FDTD memory estimate in megabytes (memory_mb) of an NX x NY x NZ\n"
      "             grid; T -1 and D -1 (the defaults) take the tool and dimension from the\n"
      "             design; with --use-master the x cells are one of P parts chosen by Q;\n"
      "  --display  display steps and run time of a grid for display mode MODE in DIMS\n"
      "             dimensions.\n"
      "Without an option it prints the run parameters, the default grid and domain (dx, xmin,\n"
      "xmax, ..., and the reference wavenumbers kval_*), the FDTD cell sizes fdtd_dx, fdtd_dy\n"
      "and fdtd_dz (the symbols fdtd_grid_size_x, _y and _z, each by default the free-space\n"
      "wavelength over 20 times the largest index of the design), the FDTD memory of those\n"
      "cells over that domain and the display estimates (display mode from the symbol\n"
      "display_mode, default 0). Errors are printed as the library prints them and give exit\n"
      "status 1.\n";
  return make_command("estimate", "print a design's run parameters, default grid and estimates",
                      syntax, description, run);
}

}  // namespace dibx::cli
