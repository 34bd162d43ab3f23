// Exporting a design as a GDSII stream file.
#include <ostream>
#include <string>

#include "export/gds_writer.h"
#include "export/layout_shapes.h"
#include "runtime/error.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"
#include "tools/output_file.h"

namespace dibx::cli {

namespace {

// The options of the stream; an empty text on success, else the usage message.
std::string read_options(const ParsedArgs& args, GdsOptions& gds) {
  if (const std::string problem = output_problem(args); !problem.empty()) return problem;
  gds.unit = args.number("--unit", gds.unit);
  gds.precision = args.number("--precision", gds.precision);
  gds.cell = args.text("--cell", gds.cell);
  if (!valid_gds_cell_name(gds.cell))
    return "--cell takes a name of 1 to 32 letters, digits, _, ? or $";
  if (!(gds.precision <= gds.unit)) return "--precision must not exceed --unit";
  if (!(gds_real_fits(gds.unit) && gds_real_fits(gds.precision) &&
        gds_real_fits(gds.precision / gds.unit))) {
    return "--unit and --precision must lie from about 1e-78 to 7e75";
  }
  return {};
}

int run(const Command& self, const ParsedArgs& args, Io io) {
  GdsOptions gds;
  if (const std::string problem = read_options(args, gds); !problem.empty())
    return usage_error(self, problem, io);
  const std::string output = args.text("--output");
  const DesignSession design(self, args.file, args.assignments, io);
  if (!design) return design.status();
  std::string bytes, error;
  std::size_t count = 0;
  const bool ok =
      run_trapped([&] { return design_gds(*design, gds, bytes, error, &count); }, false);
  if (!ok) {
    if (!error.empty()) print_message(self, error + "; " + output + " not written", io);
    return kExitFailure;
  }
  return write_output(self, output, bytes,
                      std::to_string(count) + " boundaries in cell " + gds.cell, io);
}

}  // namespace

Command gds_command() {
  static const Syntax syntax{
      .options = {kOutputOption,
                  {"--unit", nullptr, "METRES", "a design unit (default 1e-6)",
                   ValueType::kPositive},
                  {"--precision", nullptr, "METRES", "the database unit (default 1e-9)",
                   ValueType::kPositive},
                  {"--cell", nullptr, "NAME", "the cell's name (default TOP)", ValueType::kName}},
      .forms = {"DESIGN.ind -o [--unit] [--precision] [--cell] [NAME=VALUE ...]"},
      .min_positional = 1,
      .max_positional = 1,
  };
  static constexpr const char* description =
      "Reads and resolves the design file (with the assignments applied after it) and writes\n"
      "one cell NAME (default TOP) with one boundary per component outline, as 'outline'\n"
      "prints it: the component's mask_layer (0 to 32767) as layer, datatype 0, the design's z\n"
      "as the layout's x and x as its y. A design unit is --unit metres (default 1e-6), the\n"
      "database unit --precision metres (default 1e-9); points are rounded to it. Time\n"
      "monitors and simulation regions are not exported. An outline of more than 4095 points\n"
      "(the closing point included) is cut into pieces that cover the same area. Outlines\n"
      "that round to no area are left out; a design with no boundary to export fails and writes\n"
      "nothing. FILE.gds is replaced in one step once complete.\n";
  return make_command("gds", "export a design's outlines as a GDSII stream file", syntax,
                      description, run);
}

}  // namespace dibx::cli
