// An extended segment's own frame: points into and out of it.
#include <ostream>
#include <string>
#include <vector>

#include "circuit/component.h"
#include "geometry/frames.h"
#include "tools/cli.h"
#include "tools/command_output.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"

namespace dibx::cli {
namespace {

int run(const Command& self, const ParsedArgs& args, Io io) {
  if (!args.has("--component")) return usage_error(self, "--component N is required", io);
  const bool to = args.has("--to-prime");
  const bool from = args.has("--from-prime");
  if (to == from) return usage_error(self, "give one of --to-prime and --from-prime", io);
  std::vector<double> point;
  if (const std::string problem = read_numbers(args.after_dashes, point); !problem.empty())
    return usage_error(self, problem, io);
  if (point.size() != 3) return usage_error(self, "give X Y Z after '--'", io);
  const DesignSession design(self, args.file, args.assignments, io);
  if (!design) return design.status();
  const int number = args.integer("--component");
  const Component* c = design_component(self, design, args.file, number, io);
  if (!c) return kExitFailure;
  if (c->type != kSegment || !c->segment.extended) {
    const char* type = component_type_name(c->type);
    return failure(self,
                   "component " + std::to_string(number) + " is a " + (type ? type : "component") +
                       " that is not extended: only an extended segment (extended = 1) has a "
                       "frame of its own",
                   io);
  }
  const int rotate_only = args.has("--rotate-only") ? 1 : 0;
  const bool flat = args.has("--2d");
  return trapped(io, [&] {
    double theta, phi, psi;
    calceuler(*c, theta, phi, psi);
    emit(io, "theta " + numbers_line({theta}) + " phi " + numbers_line({phi}) + " psi " +
                 numbers_line({psi}));
    const double x = point[0], y = point[1], z = point[2];
    double u = 0, v = y, w = 0;
    if (flat && to) toprime(*c, x, z, u, w, rotate_only);
    if (flat && from) tounprime(*c, x, z, u, w, rotate_only);
    if (!flat && to) toprime(*c, x, y, z, u, v, w, rotate_only);
    if (!flat && from) tounprime(*c, x, y, z, u, v, w, rotate_only);
    emit(io, numbers_line({u, v, w}));
  });
}

}  // namespace

Command frame_command() {
  static const Syntax syntax{
      .options = {kComponentOption,
                  {"--to-prime", nullptr, "", "transform the point into the segment's frame"},
                  {"--from-prime", nullptr, "", "transform the point out of the segment's frame"},
                  {"--rotate-only", nullptr, "", "the point is a direction"},
                  {"--2d", nullptr, "", "the transform in the x-z plane (theta only)"}},
      .forms = {"DESIGN.ind --component (--to-prime|--from-prime) [--rotate-only] [--2d] "
                "[NAME=VALUE ...] -- X Y Z"},
      .min_positional = 1,
      .max_positional = 1,
      .dashes = true,
  };
  static constexpr const char* description =
      "Prints the Euler angles of extended segment N as 'theta T phi P psi S' (radians), then\n"
      "the point transformed into (--to-prime) or out of (--from-prime) the segment's frame.\n"
      "--rotate-only treats the point as a direction (the begin vertex is not applied);\n"
      "--2d uses the transform in the x-z plane (theta only) and passes Y through. A component\n"
      "that is not an extended segment has no frame of its own: like a component number the\n"
      "design does not have, that fails the command (exit 1).\n";
  return make_command("frame", "transform a point into or out of an extended segment's own frame",
                      syntax, description, run);
}

}  // namespace dibx::cli
