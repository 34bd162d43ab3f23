// Outlines of a design's components.
#include <ostream>
#include <sstream>
#include <string>

#include "circuit/component.h"
#include "geometry/context.h"
#include "geometry/extent.h"
#include "geometry/outline.h"
#include "runtime/error.h"
#include "runtime/numbers.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"

namespace dibx::cli {

namespace {

// Writes the heading line and then the points. When component_outline leaves count at 0, the
// heading stands alone and points is not read.
void print_outline(std::ostream& os, const Component& c, int number, const Box& window) {
  int count = 0;
  const PointXZ* points = nullptr;
  component_outline(c, window, count, points);
  // The name may be null for a type the library has no name for; 'unknown' keeps the line at its
  // four words.
  const char* name = component_type_name(c.type);
  os << "component " << number << ' ' << (name ? name : "unknown") << ' ' << count << '\n';
  for (int i = 0; i < count; ++i)
    os << format_number(points[i].x, 17) << ' ' << format_number(points[i].z, 17) << '\n';
}

int run(const Command& self, const ParsedArgs& args, Io io) {
  const bool has_window = args.has("--window");
  // Read even without --window; has_window decides below whether the values are used.
  const Box given{args.number("--window", 0, 0), args.number("--window", 0, 1),
                  args.number("--window", 0, 2), args.number("--window", 0, 3)};
  const int component = args.integer("--component");  // 0: every component
  const DesignSession design(self, args.file, args.assignments, io);
  if (!design) return design.status();
  // Has to wait for the design, whose component count is not known earlier.
  if (component > design->component_count) {
    return failure(self, beyond_design(args.file, "component", component, design->component_count),
                   io);
  }
  // The outlines are gathered here and printed at the end, so an error halfway through leaves no
  // partial list on the output.
  std::ostringstream text;
  const bool ok = run_trapped(
      [&] {
        Box window = given;
        // The extent is that of the whole design, also when a single component is asked for, so
        // its sampling matches what the full listing gives.
        if (!has_window) circuit_extent(*design, window);
        // Component 3 gives first = last = 3; 0 in a design of five gives 1 to 5. In a design
        // without components last is 0, the loop does not run and the command succeeds with empty
        // output.
        const int first = component ? component : 1;
        const int last = component ? component : design->component_count;
        for (int n = first; n <= last; ++n) {
          if (const Component* c = circuit_component(design.get(), n)) {
            print_outline(text, *c, n, window);
          }
        }
        return true;
      },
      false);
  if (!ok) return kExitFailure;
  io.out << text.str();
  return kExitOk;
}

}  // namespace

Command outline_command() {
  static const Syntax syntax{
      .options = {kComponentOption, kWindowOption},
      .forms = {"DESIGN.ind [--component] [--window] [NAME=VALUE ...]"},
      .min_positional = 1,
      .max_positional = 1,
  };
  static constexpr const char* description =
      "Reads and resolves the design file (with the assignments applied after it) and prints,\n"
      "for every component (or only component N), a line 'component N TYPE COUNT' and then\n"
      "COUNT lines 'X Z': the closed outline the component is drawn with, in design\n"
      "coordinates, the last point repeating the first. Curved and tapered parts are sampled\n"
      "more finely the more of the window they cover. A component whose box does not meet\n"
      "the window has COUNT 0. The window defaults to the extent of the design, as 'check'\n"
      "prints it. Numbers are printed with %.17g.\n";
  return make_command("outline", "print the outlines of a design's components", syntax, description,
                      run);
}

}  // namespace dibx::cli
