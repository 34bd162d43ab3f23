// Band structures computed: the design's unit cell solved, the result files and the index
// written.
#include <ostream>
#include <string>

#include "session/band_run.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"

namespace dibx::cli {

namespace {

// Checks the prefix, opens the design, hands both to run_bands and prints from the report it fills
// in. Nothing goes to io.out until the run has succeeded.
int run(const Command& self, const ParsedArgs& args, Io io) {
  const std::string prefix = args.text("--prefix");
  // Tested before the design is read, so a wrong command line costs no work.
  if (prefix.empty()) return usage_error(self, "--prefix is required", io);
  const DesignSession design(self, args.file, args.assignments, io);
  // A session without a usable design tests false and carries the exit status to return.
  if (!design) return design.status();
  BandRunOptions options;
  options.resolution = args.integer("--resolution");
  BandRunReport report;
  // run_bands answers with an error text, empty on success; the report is read only in that case.
  if (const std::string error = run_bands(*design, prefix, options, report); !error.empty())
    return failure(self, error, io);
  for (const BandGap& gap : report.gaps)
    io.out << band_gap_text(gap, report.frequency_unit) << '\n';
  if (report.gaps.empty()) io.out << "no gap\n";
  // The index is named separately and is not part of the file count.
  io.out << "wrote " << report.files.size() << " result files and " << shown(report.index_path)
         << '\n';
  return kExitOk;
}

}  // namespace

Command bands_command() {
  // Static because Command keeps only a pointer to its syntax, which must outlive this call. The
  // last two numbers of --resolution are its accepted range, 2 to 1024, and exactly one design
  // file is required.
  static const Syntax syntax{
      .options = {{"--prefix", nullptr, "P", "the output prefix: writes P.dataindex and P_*.dat",
                   ValueType::kName},
                  {"--resolution", nullptr, "N", "grid points per lattice constant",
                   ValueType::kInt, nullptr, 2, 1024}},
      .forms = {"DESIGN.ind --prefix [--resolution] [NAME=VALUE ...]"},
      .min_positional = 1,
      .max_positional = 1,
  };
  static constexpr const char* description =
      "Computes the band structure of the design's unit cell, as the suite's band program\n"
      "does: the solver pbg_sim_tool names (PBG_SIM_PLANEWAVE, the default, or PBG_SIM_FDTD)\n"
      "runs as a child program on the cell of pbg_lattice with constant pbg_lattice_a, at\n"
      "pbg_resolution (or --resolution) grid points per lattice constant, over the k-path of\n"
      "pbg_kpath. Every file 'index DESIGN.ind --prefix P' records is written, each one read\n"
      "back through its descriptor first, and then P.dataindex. Prints one line per gap\n"
      "found.\n"
      "\n"
      "A design the solvers cannot express (a measurement they do not compute, a lattice or\n"
      "k-path they do not take) is refused before the run; after any failure no result file\n"
      "and no index is replaced. The solver needs Python with meep (Debian: python3-meep,\n"
      "python3-h5py); DATAINDEXBX_PYTHON names the interpreter, and MAX_SOLVER_SECONDS of the\n"
      "settings bounds the run's time.\n";
  // run here is the function in the unnamed namespace above, not the host's cli::run, which takes
  // other arguments.
  return make_command("bands", "compute a design's band structure and index it", syntax,
                      description, run);
}

}  // namespace dibx::cli
