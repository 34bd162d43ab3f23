// The `layout` command: every component of a resolved (and flattened) design, one per line.
#include <ostream>
#include <string>

#include "circuit/component.h"
#include "geometry/extent.h"
#include "runtime/numbers.h"
#include "tools/cli.h"
#include "tools/design_file.h"

namespace dibx::cli {
namespace {

// Appends the numbers with %.17g, each after a blank.
void put_numbers(std::string& line, std::initializer_list<double> values) {
  // The blank goes before each number, so callers end their keywords without one.
  for (double v : values) {
    line += ' ';
    line += format_number(v, 17);
  }
}

// Each group of numbers follows a keyword, and the groups for segments, arcs and polygons appear
// only where they apply. A reader should therefore look for the keywords and not count columns.
std::string component_line(int n, const Component& c) {
  std::string line = std::to_string(n) + ' ';
  const char* type = component_type_name(c.type);
  // A type without a name is printed as its number, so the second column is filled either way.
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
    // The arc fields are printed only for a position taper of -1.
    if (s.position_taper == -1) {
      line += " arc " + std::to_string(s.arc_type);
      put_numbers(line, {s.arc_radius.value, s.arc_iangle.value, s.arc_fangle.value, s.arc_center_x,
                         s.arc_center_z});
    }
  }
  if (component_effective_type(c) == kPolygon) {
    // A segment can have polygon as its effective type while its own type stays kSegment; its
    // outline is then kept in the segment part.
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

}  // namespace

int cmd_layout(const Args& args, Io io) {
  const Command& self = command("layout");
  Args files, assignments;
  int status = kExitUsage;
  if (!split_design_args(self, args, 1, files, assignments, io, status)) return status;
  CircuitPtr design = load_design(self, files[0], assignments, io, status);
  if (!design) return status;
  for (int n = 1; n <= design->component_count; ++n) {
    // Lines are written as they are made, with components counted from 1 up to and including
    // component_count.
    io.out << component_line(n, *circuit_component(design.get(), n)) << '\n';
  }
  return kExitOk;
}

}  // namespace dibx::cli
