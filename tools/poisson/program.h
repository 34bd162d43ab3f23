// The electrode and heater field program `poisson`: command line, input files, the run and
// its exit codes.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/poisson/solver.h"

namespace dibx::poisson {

// Exit codes. Every failure has bit 0x20 set; its low five bits say what failed.
inline constexpr int kExitOk = 0;
inline constexpr int kExitIterationCap = 0x20 | 1;  // no convergence within the cap
inline constexpr int kExitBadInput = 0x20 | 2;      // an input file missing or malformed
inline constexpr int kExitUnwritable = 0x20 | 3;    // an output file could not be written
inline constexpr int kExitUsage = 0x20 | 4;         // bad command line or grid
inline constexpr int kExitUndetermined = 0x20 | 5;  // nothing fixes the potential
inline constexpr int kExitBreakdown = 0x20 | 6;     // the iteration broke down

// What the command line asks for; `given` flags mark the optional values.
struct Options {
  bool write_potential = false;  // -op1
  bool write_field = false;      // -oe1
  double tol = 1e-4;
  double dx = 0.5, dy = 0.5;
  bool has_x = false, has_y = false;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  Side left, right, bottom, top;
  double q = 1e-4;       // thermo-optic coefficient, 1/K
  double cover = 1.0;    // permittivity (conductivity) above the stack
  int iterations = 0;    // 0: 50 * (nx + ny)
  long max_nodes = 0;    // -n: fewer nodes than the built-in cap (0: that cap)
  bool along_y = false;  // -k1: light polarised along y
  std::string base;
  bool help = false;
};

// Parses argv[1..] (values glued to their option, the base name last). False with a message
// in `error` on anything it does not know or cannot read.
bool parse_options(const std::vector<std::string>& args, Options& out, std::string& error);

// The node cap as the messages write it ("5e7").
std::string node_cap_text();

// The --help text: physics, equations, boundary conditions, units, files and exit codes.
const std::string& help_text();

// Reads "<base>.lyr" and "<base>.src". False with a message on a missing or malformed file
// (a bad header, a count beyond what the file holds, a number that does not read, a
// non-positive permittivity, a negative size).
bool read_inputs(const std::string& base, std::vector<Layer>& layers, std::vector<Source>& sources,
                 std::string& error);

// The two-dimensional user data file text of `values` on the window (x outer, y inner),
// every number in the shortest form that reads back exactly.
std::string grid_text(const Window& w, const Array<double>& values);

// Writes grid_text(w, values) to `name` atomically in one pass, through a buffer handed on
// each time it holds `chunk` bytes or more (whole rows). False with a message on failure.
bool write_grid(const std::string& name, const Window& w, const Array<double>& values,
                std::string& error, std::size_t chunk = std::size_t{1} << 20);

// Runs the program on the arguments; messages go to `err`, the run's summary to `out`.
// Returns the exit code.
int run_program(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace dibx::poisson
