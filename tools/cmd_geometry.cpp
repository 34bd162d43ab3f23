// Looking at the geometry the library computes: probe, frame and sections.
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "circuit/component.h"
#include "geometry/component_props.h"
#include "geometry/context.h"
#include "geometry/frames.h"
#include "geometry/grating.h"
#include "geometry/polygon.h"
#include "runtime/error.h"
#include "runtime/numbers.h"
#include "tools/cli.h"
#include "tools/design_args.h"
#include "tools/design_file.h"

namespace dibx::cli {
namespace {

// DESIGN.ind [NAME=VALUE ...] [options] [-- NUMBER ...], split up.
struct GeometryArgs {
  // The first word that is neither an option nor part of one. Empty means none was given, which
  // parse_geometry_args turns into a usage error.
  std::string file;
  Args assignments;
  std::vector<std::string> flags;  // options without a value
  // Counts only when has_component is true. The 0 here is just a starting value, so the flag, not
  // the number, tells whether --component was given.
  int component = 0;
  bool has_component = false;
  std::vector<double> numbers;  // after "--"
  // Set by '--' itself, so it can be true while `numbers` is empty. cmd_sections uses it to refuse
  // even a bare '--'.
  bool has_numbers = false;
};

// Matches the whole text. A flag given twice is stored twice and reads the same as once.
bool has_flag(const GeometryArgs& a, const char* flag) {
  for (const std::string& f : a.flags) {
    if (f == flag) return true;
  }
  return false;
}

// Parses the arguments; `allowed` lists the flags the command takes. False with the usage
// error's status on anything else.
bool parse_geometry_args(const Command& self, const Args& args,
                         const std::vector<std::string>& allowed, GeometryArgs& out, Io io,
                         int& status) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      out.has_numbers = true;
      // Moves the outer index on, so every word after '--' is read as a number. A word such as
      // -1.5 therefore never reaches the option test below, where its leading '-' would make it an
      // unknown option.
      for (++i; i < args.size(); ++i) {
        double v = 0;
        if (!parse_decimal(args[i], v)) {
          status = usage_error(self, "not a number: '" + args[i] + "'", io);
          return false;
        }
        out.numbers.push_back(v);
      }
      break;
    }
    if (a == "--component") {
      // The bounds test comes first, so args[i + 1] is read only when it exists. When --component
      // is repeated, the last number wins.
      if (i + 1 == args.size() || !parse_int(args[i + 1], out.component)) {
        status = usage_error(self, "--component needs a component number", io);
        return false;
      }
      out.has_component = true;
      // Steps over the number just read. Without this the next round would take it for the file
      // name or for an unexpected argument.
      ++i;
      continue;
    }
    // Must stay below the tests for '--' and '--component', which also begin with '-' and would be
    // refused here as unknown. A lone '-' ends up here too.
    if (!a.empty() && a[0] == '-') {
      bool known = false;
      for (const std::string& f : allowed) known = known || f == a;
      if (!known) {
        status = usage_error(self, "unknown option '" + a + "'", io);
        return false;
      }
      out.flags.push_back(a);
      continue;
    }
    // The first plain word becomes the file even if it looks like NAME=VALUE, because
    // is_assignment is asked only once a file is known. The file therefore has to come before the
    // assignments.
    if (out.file.empty()) {
      out.file = a;
    } else if (is_assignment(a)) {
      out.assignments.push_back(a);
    } else {
      status = usage_error(self, "unexpected argument '" + a + "'", io);
      return false;
    }
  }
  if (out.file.empty()) {
    status = usage_error(self, "missing file name", io);
    return false;
  }
  return true;
}

// Reads the design and makes it the one geometry reads (user tapers, layer tables).
CircuitPtr open_design(const Command& self, const GeometryArgs& a, Io io, int& status) {
  CircuitPtr design = load_design(self, a.file, a.assignments, io, status);
  // Geometry gets only the raw pointer while the returned CircuitPtr keeps ownership, so the
  // caller must hold on to the result for as long as it asks for geometry. When loading fails, the
  // geometry circuit is left as it was.
  if (design) set_geometry_circuit(design.get());
  return design;
}

// The component the arguments name, or null after a usage error.
const Component* chosen_component(const Command& self, Circuit& design, const GeometryArgs& a,
                                  Io io, int& status) {
  if (!a.has_component) {
    status = usage_error(self, "--component N is required", io);
    return nullptr;
  }
  const Component* c = circuit_component(&design, a.component);
  if (!c) {
    status = usage_error(self, a.file + " has no component " + std::to_string(a.component), io);
  }
  return c;
}

// Numbers joined by blanks, each in its shortest exact form.
std::string numbers_line(std::initializer_list<double> values) {
  std::string line;
  for (const double v : values) {
    // The blank goes in front of each value but the first, so the line has no blank at its end and
    // callers add their own separators between groups.
    if (!line.empty()) line += ' ';
    line += format_number(v, 17);
  }
  return line;
}

// Runs `work` under a trap with what the library prints kept in order with our own output.
template <class Work>
int trapped(Io io, Work&& work) {
  io.out.flush();
  std::fflush(stdout);
  // The wrapper returns true only after work() has run to its end. A false result thus means that
  // the library cut the work short, and it becomes kExitFailure.
  const bool ok = run_trapped(
      [&] {
        work();
        return true;
      },
      false);
  // Pushes out what the library left in the stdio buffer, so that it appears before anything the
  // caller writes next.
  std::fflush(stdout);
  return ok ? kExitOk : kExitFailure;
}

// Library messages go through C stdio: flush ours first so that the order holds.
void emit(Io io, const std::string& line) {
  // Whatever the library has printed so far goes out before this line. The flush of io.out at the
  // end then puts the line ahead of the library's next message.
  std::fflush(stdout);
  io.out << line << '\n';
  io.out.flush();
}

}  // namespace

// Prints one line for each z, in the order given. With --prime a line holds z and three sizes in
// the component's frame; otherwise it holds z and nine properties, plus the polygon extent where
// it applies.
int cmd_probe(const Args& args, Io io) {
  const Command& self = command("probe");
  GeometryArgs a;
  int status = kExitUsage;
  if (!parse_geometry_args(self, args, {"--prime"}, a, io, status)) return status;
  if (!a.has_numbers || a.numbers.empty()) return usage_error(self, "no z given after '--'", io);
  CircuitPtr design = open_design(self, a, io, status);
  if (!design) return status;
  const Component* c = chosen_component(self, *design, a, io, status);
  if (!c) return status;
  const bool prime = has_flag(a, "--prime");
  // Lines go out as they are computed. If the library raises an error at the third z, the first
  // two lines are already printed and the command still returns kExitFailure.
  return trapped(io, [&] {
    for (const double z : a.numbers) {
      if (prime) {
        emit(io, numbers_line({z, width_in_frame(*c, z), height_in_frame(*c, z),
                               layer_height_in_frame(*c, z)}));
        continue;
      }
      std::string line =
          numbers_line({z, component_x(*c, z), component_y(*c, z), component_angle(*c, z),
                        component_width(*c, z), horizontal_width(*c, z), perpendicular_width(*c, z),
                        component_height(*c, z), component_delta(*c, z), component_alpha(*c, z)});
      // Only this effective type gets the 'pairs N lower L upper U' ending. If component_slicer
      // yields null, the three starting zeros are printed, so the line keeps its shape.
      if (component_effective_type(*c) == 2) {
        double lower = 0, upper = 0;
        int pairs = 0;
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

int cmd_frame(const Args& args, Io io) {
  const Command& self = command("frame");
  GeometryArgs a;
  int status = kExitUsage;
  if (!parse_geometry_args(self, args, {"--to-prime", "--from-prime", "--rotate-only", "--2d"}, a,
                           io, status)) {
    return status;
  }
  const bool to = has_flag(a, "--to-prime");
  const bool from = has_flag(a, "--from-prime");
  // Equal means that both flags or neither were given. Past this point exactly one of `to` and
  // `from` is true, and the four calls at the end of the function rely on that.
  if (to == from) return usage_error(self, "give one of --to-prime and --from-prime", io);
  if (a.numbers.size() != 3) return usage_error(self, "give X Y Z after '--'", io);
  CircuitPtr design = open_design(self, a, io, status);
  if (!design) return status;
  const Component* c = chosen_component(self, *design, a, io, status);
  if (!c) return status;
  // c->segment is looked at only once the type is known to be kSegment.
  if (c->type != kSegment || !c->segment.extended) {
    const char* type = component_type_name(c->type);
    return usage_error(self,
                       "component " + std::to_string(a.component) + " is a " +
                           (type ? type : "component") +
                           " that is not extended: only an extended segment "
                           "(extended = 1) has a frame of its own",
                       io);
  }
  const int rotate_only = has_flag(a, "--rotate-only") ? 1 : 0;
  const bool flat = has_flag(a, "--2d");
  return trapped(io, [&] {
    // These start without values; calceuler has to fill all three through its reference parameters
    // before they are printed.
    double theta, phi, psi;
    calceuler(*c, theta, phi, psi);
    emit(io, "theta " + numbers_line({theta}) + " phi " + numbers_line({phi}) + " psi " +
                 numbers_line({psi}));
    const double x = a.numbers[0], y = a.numbers[1], z = a.numbers[2];
    // v starts as y because the 2D overloads take x and z and yield only u and w. With --2d and 1
    // 2 3 as input, the middle number printed is therefore 2, untouched.
    double u = 0, v = y, w = 0;
    if (flat && to) toprime(*c, x, z, u, w, rotate_only);
    if (flat && from) tounprime(*c, x, z, u, w, rotate_only);
    if (!flat && to) toprime(*c, x, y, z, u, v, w, rotate_only);
    if (!flat && from) tounprime(*c, x, y, z, u, v, w, rotate_only);
    emit(io, numbers_line({u, v, w}));
  });
}

int cmd_sections(const Args& args, Io io) {
  const Command& self = command("sections");
  GeometryArgs a;
  int status = kExitUsage;
  if (!parse_geometry_args(self, args, {}, a, io, status)) return status;
  // The parser accepts --component and '--' for each command that uses it, whatever the allowed
  // list holds, so a command without a use for them has to refuse them itself.
  if (a.has_component || a.has_numbers) return usage_error(self, "unexpected arguments", io);
  CircuitPtr design = open_design(self, a, io, status);
  if (!design) return status;
  return trapped(io, [&] {
    std::vector<GratingSection> sections;
    grating_sections(*design, sections);
    for (const GratingSection& s : sections) {
      // The line holds the z range, the grating flag, six grating numbers and three type codes.
      // The colon marks where the component list of varying length begins.
      std::string line =
          numbers_line({s.z_start, s.z_end}) + ' ' + std::to_string(s.has_grating) + ' ' +
          numbers_line({s.period, s.duty, s.bias, s.phase, s.apodization_coef, s.chirp_coef}) +
          ' ' + std::to_string(s.profile_type) + ' ' + std::to_string(s.apodization_type) + ' ' +
          std::to_string(s.chirp_type) + " :";
      // Component entries are read from index 1 up to and including component_count; slot 0 is not
      // printed. With a count of zero the line simply ends at the colon.
      for (int k = 1; k <= s.component_count; ++k) {
        line += ' ' + std::to_string(s.components[static_cast<std::size_t>(k)].number);
      }
      emit(io, line);
    }
  });
}

}  // namespace dibx::cli
