/*
 * Answers two questions about a design: which boundary condition each of its six sides has, or,
 * with --round, which domain end and step fit together. Both paths first open a DesignSession from
 * the optional file and the assignments, because symbols decide either answer. The library then
 * fills in plain variables, which are printed as lines of a name and a value.
 */
#include <cstdint>
#include <ostream>
#include <string>

#include "fdtd/boundaries.h"
#include "fdtd/estimates.h"
#include "tools/cli.h"
#include "tools/command_output.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"

namespace dibx::cli {

namespace {

int run(const Command& self, const ParsedArgs& args, Io io) {
  const bool round = args.has("--round");
  double range[3];  // xmin xmax dx
  // Reads the three values of --round by position; without the option they are placeholders that
  // nothing uses.
  for (int k = 0; k < 3; ++k) range[k] = args.number("--round", 0, k);
  const int mode = args.integer("--mode");
  const bool mode_given = args.has("--mode");
  if (mode_given && !round) return usage_error(self, "--mode goes with --round", io);
  const DesignSession design(self, args.file, args.assignments, io);
  if (!design) return design.status();
  if (round) {
    // Changes range[1] and range[2] in place, so the lines below print the fitted values, not the
    // ones typed: 0 1 0.15 with mode 2 prints xmax 1 and dx 0.125.
    grid_round(design.get(), range[0], range[1], range[2], mode);
    put(io.out, "xmax", range[1]);
    put(io.out, "dx", range[2]);
    return kExitOk;
  }
  std::int32_t sides[6];
  fdtd_boundary_conditions(design.get(), sides[0], sides[1], sides[2], sides[3], sides[4],
                           sides[5]);
  // Must keep the order in which fdtd_boundary_conditions fills sides, since the loop pairs them
  // by index.
  const char* names[] = {"left", "right", "bottom", "top", "front", "back"};
  for (int i = 0; i < 6; ++i) io.out << names[i] << ' ' << sides[i] << '\n';
  return kExitOk;
}

}  // namespace

Command boundaries_command() {
  // With no minimum of positional words given, the design file may be left out, and the
  // assignments alone then form the design.
  static const Syntax syntax{
      .options = {{"--round", nullptr, "XMIN XMAX DX",
                   "fit the domain XMIN..XMAX and the step DX together instead",
                   ValueType::kNumber},
                  {"--mode", nullptr, "M", "the rounding where grid_round is not defined",
                   ValueType::kInt}},
      .forms = {"[DESIGN.ind] [NAME=VALUE ...] [--round [--mode]]"},
      .max_positional = 1,
  };
  static constexpr const char* description =
      "Reads the design file (with the assignments applied after it), or builds an in-memory\n"
      "design whose symbols are the assignments, and prints the boundary condition of each\n"
      "side (left, right, bottom, top, front, back: 1 PML, 2 periodic, 3 symmetric, 4\n"
      "antisymmetric). With --round it instead fits the domain XMIN..XMAX and the step DX\n"
      "together by the design's grid_round symbol (M when it is not defined, default 0: move\n"
      "the end; 1: whole steps; 2: a power of two of steps) and prints xmax and dx.\n";
  return make_command("boundaries", "print a design's FDTD boundary conditions or round a grid",
                      syntax, description, run);
}

}  // namespace dibx::cli
