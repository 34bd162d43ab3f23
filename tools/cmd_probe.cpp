// Positions, widths and heights of one component along z.
#include <ostream>
#include <string>
#include <vector>

#include "circuit/component.h"
#include "geometry/component_props.h"
#include "geometry/polygon.h"
#include "tools/cli.h"
#include "tools/command_output.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"

namespace dibx::cli {
namespace {

// Checks the command line in full before reading the design, so wrong usage is reported as such
// even when the design could not be read either.
int run(const Command& self, const ParsedArgs& args, Io io) {
  if (!args.has("--component")) return usage_error(self, "--component N is required", io);
  std::vector<double> zs;
  // read_numbers hands back a message, empty when all words were numbers, and fills zs in the
  // order given.
  if (const std::string problem = read_numbers(args.after_dashes, zs); !problem.empty())
    return usage_error(self, problem, io);
  if (zs.empty()) return usage_error(self, "no z given after '--'", io);
  const DesignSession design(self, args.file, args.assignments, io);
  if (!design) return design.status();
  const Component* c = design_component(self, design, args.file, args.integer("--component"), io);
  // No message is added here: design_component gets self, the file name and io for that.
  if (!c) return kExitFailure;
  const bool prime = args.has("--prime");
  return trapped(io, [&] {
    for (const double z : zs) {
      // The same numbers are then taken along the segment's own axis, and the shorter line
      // replaces the usual one, polygon part included.
      if (prime) {
        emit(io, numbers_line({z, width_in_frame(*c, z), height_in_frame(*c, z),
                               layer_height_in_frame(*c, z)}));
        continue;
      }
      std::string line =
          numbers_line({z, component_x(*c, z), component_y(*c, z), component_angle(*c, z),
                        component_width(*c, z), horizontal_width(*c, z), perpendicular_width(*c, z),
                        component_height(*c, z), component_delta(*c, z), component_alpha(*c, z)});
      // Tests the effective type, not the stored one, so the suffix follows how the component is
      // really treated.
      if (component_effective_type(*c) == 2) {
        // These zeros are printed when there is no slicer. With 'pairs 0' the two limits therefore
        // say nothing about the outline.
        double lower = 0, upper = 0;
        int pairs = 0;
        // Asked for again at each Z but not freed here. The slicer keeps its place between calls,
        // so the order of the Z values decides whether it moves on or steps back.
        if (PolygonSlicer* slicer = component_slicer(*c)) {
          pairs = polygon_extent(*slicer, z, lower, upper);
        }
        line += " pairs " + std::to_string(pairs) + " lower " + numbers_line({lower}) + " upper " +
                numbers_line({upper});
      }
      emit(io, line);
    }
  });
}

}  // namespace

Command probe_command() {
  // The positions stand after '--', so that a negative one such as -5 is not taken for an option.
  static const Syntax syntax{
      .options = {kComponentOption,
                  {"--prime", nullptr, "", "Z along an extended segment's own axis"}},
      .forms = {"DESIGN.ind --component [--prime] [NAME=VALUE ...] -- Z [Z ...]"},
      .min_positional = 1,
      .max_positional = 1,
      .dashes = true,
  };
  static constexpr const char* description =
      "Reads and resolves the design and prints, for each Z in the order given, one line\n"
      "  Z x y angle width widfn perp height delta alpha\n"
      "of component N: centre position, tilt in degrees, width in its own measure, horizontal\n"
      "width, width across the centre line, height, index contrast and loss. A component drawn\n"
      "as a polygon adds 'pairs K lower L upper U': the crossings of its outline at Z (one\n"
      "slicer serves the whole list, so a smaller Z after a larger one steps back). With\n"
      "--prime, Z is measured along an extended segment's own axis and the line is\n"
      "  Z' widfn' hgtfn' layerhgt'\n"
      "Numbers are printed with %.17g. A library error, or a component number the design does\n"
      "not have, exits 1; wrong usage 2.\n";
  return make_command("probe", "print a component's position, widths and heights along z", syntax,
                      description, run);
}

}  // namespace dibx::cli
