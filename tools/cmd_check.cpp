#include <ostream>
#include <string>

#include "circuit/component.h"
#include "export/layout_shapes.h"
#include "geometry/extent.h"
#include "runtime/error.h"
#include "tools/cli.h"
#include "tools/command_output.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"

namespace dibx::cli {

namespace {

int run(const Command& self, const ParsedArgs& args, Io io) {
  const DesignSession design(self, args.file, args.assignments, io);
  if (!design) return design.status();
  io.out << shown(args.file) << ": " << design_summary(*design) << '\n';
  Box box{};
  if (!run_trapped(
          [&] {
            circuit_extent(*design, box);
            return true;
          },
          false)) {
    return kExitFailure;
  }
  // An extent that is not finite (beyond the number range, or left empty by an outline of
  // such numbers) is an error, as in pictures: the first component without a finite box of
  // those the extent covers is named.
  if (!finite_box(box)) {
    int culprit = 1;
    for (int n = design->component_count; n >= 1; --n) {
      const Component& c = *circuit_component(design.get(), n);
      Box own = empty_box();
      component_extent(c, 1, own);
      if (!is_marker_shape(c.type) && !finite_box(own)) culprit = n;
    }
    return trapped(io, [&] { raise_error(kShapeNotFinite, culprit); });
  }
  io.out << "extent " << numbers_line({box.xmin, box.xmax, box.zmin, box.zmax}) << '\n';
  return kExitOk;
}

}  // namespace

Command check_command() {
  static const Syntax syntax{
      .forms = {"DESIGN.ind [NAME=VALUE ...]"}, .min_positional = 1, .max_positional = 1};
  static constexpr const char* description =
      "Reads the design file (with the assignments applied after it), resolves and evaluates\n"
      "it, and prints one line: symbols, components by type, pathways, monitors, launch\n"
      "fields, time monitors and materials; then 'extent XMIN XMAX ZMIN ZMAX', the box of\n"
      "every component but time monitors and simulation regions. A parse error is printed\n"
      "with its file and line and the exit status is 1.\n";
  return make_command("check", "read and evaluate a design file and summarise it", syntax,
                      description, run);
}

}  // namespace dibx::cli
