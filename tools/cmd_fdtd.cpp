// An FDTD run: the design simulated by Meep, its spontaneous-emission spectra and the index
// written.
#include <ostream>
#include <string>

#include "session/fdtd_run.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"

namespace dibx::cli {

namespace {

int run(const Command& self, const ParsedArgs& args, Io io) {
  const std::string prefix = args.text("--prefix");
  if (prefix.empty()) return usage_error(self, "--prefix is required", io);
  const DesignSession design(self, args.file, args.assignments, io);
  if (!design) return design.status();
  FdtdRunOptions options;
  options.resolution = args.integer("--resolution");
  FdtdRunReport report;
  if (const std::string error = run_fdtd(*design, prefix, options, report); !error.empty())
    return failure(self, error, io);
  io.out << report.cell << '\n';
  for (const std::string& f : report.files) io.out << "wrote " << shown(f) << '\n';
  io.out << "wrote " << shown(report.index_path) << '\n';
  return kExitOk;
}

}  // namespace

Command fdtd_command() {
  static const Syntax syntax{
      .options = {{"--prefix", nullptr, "P", "the output prefix: writes P.dataindex and P_*.dat",
                   ValueType::kName},
                  {"--resolution", nullptr, "N", "grid points per µm", ValueType::kInt, nullptr, 2,
                   1024}},
      .forms = {"DESIGN.ind --prefix [--resolution] [NAME=VALUE ...]"},
      .min_positional = 1,
      .max_positional = 1,
  };
  static constexpr const char* description =
      "Simulates a 2D design (the x-z layout plane) by FDTD with Meep and writes its\n"
      "spontaneous-emission spectra, as the suite's FDTD program does: the cell is the\n"
      "design's domain, the grid fdtd_grid_size_x/_z (or --resolution points per µm), the\n"
      "time step fdtd_time_step (refused when unstable), the run fdtd_stop_time µm of c t;\n"
      "the sides follow fdtd_bc_* (FDTD_BC_PML a PML of fdtd_pml_width outside the domain,\n"
      "FDTD_BC_ASYMMETRIC an electric wall, FDTD_BC_PERIODIC periodic). Launch 1 is a\n"
      "current source (fdtd_excitation_spatial > 0; a point dipole without launch_width and\n"
      "launch_length) or a line source shaped as the launch field (fdtd_excitation_spatial\n"
      "0), along fdtd_currentdirection_x/_y/_z, a pulse at the launch wavelength of width\n"
      "fdtd_ramp_time. Every file 'index DESIGN.ind --prefix P' records is written\n"
      "(serate_mmode 1: the current-based spectrum, 2: one spectrum per power set, 3: both),\n"
      "each read back through its descriptor first, and then P.dataindex.\n"
      "\n"
      "A design the run cannot express is refused before the run, naming the key; after any\n"
      "failure no result file and no index is replaced. The solver needs Python with meep\n"
      "(Debian: python3-meep, python3-h5py); DATAINDEXBX_PYTHON names the interpreter, and\n"
      "MAX_SOLVER_SECONDS of the settings bounds the run's time.\n";
  return make_command("fdtd", "simulate a 2D design by FDTD and write its emission spectra", syntax,
                      description, run);
}

}  // namespace dibx::cli
