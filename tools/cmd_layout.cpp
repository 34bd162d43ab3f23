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
#include "tools/design_file.h"

namespace dibx::cli {

namespace {

struct OutlineArgs {
  std::string file;
  Args assignments;
  int component = 0;  // 0: every component
  bool has_window = false;
  Box window{};
};

// Takes --component and --window out of the arguments and leaves the design file and the
// assignments to split_design_args. False with the usage error's status on anything else.
bool parse_outline_args(const Command& self, const Args& args, OutlineArgs& out, Io io,
                        int& status) {
  Args rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--component") {
      if (i + 1 >= args.size() || !parse_int(args[i + 1], out.component) || out.component < 1) {
        status = usage_error(self, "--component takes a component number from 1", io);
        return false;
      }
      ++i;
    } else if (a == "--window") {
      double v[4];
      for (int k = 0; k < 4; ++k) {
        if (i + 1 + k >= args.size() || !parse_decimal(args[i + 1 + k], v[k])) {
          status = usage_error(self, "--window takes four numbers X1 X2 Z1 Z2", io);
          return false;
        }
      }
      out.window = {v[0], v[1], v[2], v[3]};
      out.has_window = true;
      i += 4;
    } else {
      rest.push_back(a);
    }
  }
  Args files;
  if (!split_design_args(self, rest, 1, files, out.assignments, io, status)) return false;
  out.file = files[0];
  return true;
}

void print_outline(std::ostream& os, const Component& c, int number, const Box& window) {
  int count = 0;
  const PointXZ* points = nullptr;
  component_outline(c, window, count, points);
  const char* name = component_type_name(c.type);
  os << "component " << number << ' ' << (name ? name : "unknown") << ' ' << count << '\n';
  for (int i = 0; i < count; ++i)
    os << format_number(points[i].x, 17) << ' ' << format_number(points[i].z, 17) << '\n';
}

}  // namespace

int cmd_outline(const Args& args, Io io) {
  const Command& self = command("outline");
  OutlineArgs parsed;
  int status = kExitUsage;
  if (!parse_outline_args(self, args, parsed, io, status)) return status;
  CircuitPtr design = load_design(self, parsed.file, parsed.assignments, io, status);
  if (!design) return status;
  set_geometry_circuit(design.get());  // its user tapers and layer tables
  if (parsed.component > design->component_count) {
    io.err << "dataindexbx outline: " << parsed.file << " has " << design->component_count
           << " components\n";
    return kExitFailure;
  }
  std::ostringstream text;
  const bool ok = run_trapped(
      [&] {
        Box window = parsed.window;
        if (!parsed.has_window) circuit_extent(*design, window);
        const int first = parsed.component ? parsed.component : 1;
        const int last = parsed.component ? parsed.component : design->component_count;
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

}  // namespace dibx::cli
