// The `layout` command: every component of a resolved (and flattened) design, one per line.
#include <cmath>
#include <ostream>
#include <string>

#include "circuit/component.h"
#include "export/layout_shapes.h"
#include "geometry/extent.h"
#include "runtime/error.h"
#include "runtime/numbers.h"
#include "tools/cli.h"
#include "tools/command_output.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"

namespace dibx::cli {
namespace {

// Appends the numbers with %.17g, each after a blank; `finite` turns false at a number that
// is not finite.
void put_numbers(std::string& line, std::initializer_list<double> values, bool& finite) {
  for (double v : values) {
    line += ' ';
    line += format_number(v, 17);
    finite = finite && std::isfinite(v);
  }
}

// The line of component `n`; `finite` false when a number of it is not finite.
std::string component_line(int n, const Component& c, bool& finite) {
  finite = true;
  const auto put_numbers = [&](std::string& line, std::initializer_list<double> values) {
    cli::put_numbers(line, values, finite);
  };
  std::string line = std::to_string(n) + ' ';
  const char* type = component_type_name(c.type);
  line += type ? type : std::to_string(c.type);
  for (int e : {kBegin, kEnd}) {
    const EndPoint& p = c.endpoints[e];
    line += e == kBegin ? " begin" : " end";
    put_numbers(line, {p.x.value, p.y.value, p.z.value});
  }
  if (c.type == kSegment) {
    const SegmentPart& s = c.segment;
    line += " taper " + std::to_string(s.position_taper) + ' ' + std::to_string(s.index_taper) +
            ' ' + std::to_string(s.width_taper) + ' ' + std::to_string(s.height_taper) + ' ' +
            std::to_string(s.position_y_taper);
    if (s.position_taper == -1) {
      line += " arc " + std::to_string(s.arc_type);
      put_numbers(line, {s.arc_radius.value, s.arc_iangle.value, s.arc_fangle.value, s.arc_center_x,
                         s.arc_center_z});
      if (s.arc_type == ARC_SBEND) {
        // The second half-bend is the first turned half a turn about the midpoint: the same
        // circle mirrored through it, run back with the radius's sign flipped.
        const EndPoint& b = c.endpoints[kBegin];
        const EndPoint& e = c.endpoints[kEnd];
        line += " second";
        put_numbers(
            line, {-s.arc_radius.value, s.arc_fangle.value, s.arc_iangle.value,
                   b.x.value + e.x.value - s.arc_center_x, b.z.value + e.z.value - s.arc_center_z});
      }
    }
  }
  if (component_effective_type(c) == kPolygon) {
    const PolygonPart& p = c.type == kPolygon ? c.polygon : c.segment.outline;
    line += " polygon";
    put_numbers(line, {p.angle.value});
    line += ' ' + std::to_string(p.count);
  }
  Box box;
  component_extent(c, 1, box);
  line += " box";
  put_numbers(line, {box.xmin, box.xmax, box.zmin, box.zmax});
  return line;
}

int run(const Command& self, const ParsedArgs& args, Io io) {
  const DesignSession design(self, args.file, args.assignments, io);
  if (!design) return design.status();
  std::string text;
  for (int n = 1; n <= design->component_count; ++n) {
    bool finite = true;
    text += component_line(n, *circuit_component(design.get(), n), finite) + '\n';
    // Geometry beyond the number range is an error, as in pictures, never a line of "inf".
    if (!finite) return trapped(io, [&] { raise_error(kShapeNotFinite, n); });
  }
  io.out << text;
  return kExitOk;
}

}  // namespace

Command layout_command() {
  static const Syntax syntax{
      .forms = {"DESIGN.ind [NAME=VALUE ...]"}, .min_positional = 1, .max_positional = 1};
  static constexpr const char* description =
      "Reads and resolves the design (circuit references merged into one flat design) and\n"
      "prints one line per component:\n"
      "  N TYPE begin X Y Z end X Y Z\n"
      "followed, for segments, by 'taper P I W H PY' (position, index, width, height and\n"
      "position-y tapers), for arcs by 'arc TYPE R IANGLE FANGLE XC ZC' (arc type, radius,\n"
      "angles in degrees, centre), an S-bend (ARC_SBEND) adding its second half-bend, from\n"
      "the midpoint to the end, as 'second R IANGLE FANGLE XC ZC' (the first turned half a\n"
      "turn about the midpoint: its centre mirrored, its angles run back and its radius of\n"
      "the other sign), for components drawn as polygons by\n"
      "'polygon ANGLE COUNT',\n"
      "and always by 'box XMIN XMAX ZMIN ZMAX', the extent with widths. Numbers are printed\n"
      "with %.17g. A read or resolution error is printed as the library prints it and exits 1;\n"
      "so does a component with a number that is not finite (nothing else is printed then).\n";
  return make_command("layout", "print every component of a resolved design", syntax, description,
                      run);
}

}  // namespace dibx::cli
