// Drawing a design as SVG and exporting it as GDSII.
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>

#include "export/gds_writer.h"
#include "export/layout_shapes.h"
#include "export/svg_render.h"
#include "geometry/context.h"
#include "geometry/extent.h"
#include "runtime/error.h"
#include "runtime/file_io.h"
#include "runtime/numbers.h"
#include "tools/cli.h"
#include "tools/design_file.h"

namespace dibx::cli {

namespace {

struct LayoutArgs {
  std::string file;
  std::string output;
  Args assignments;
  bool has_window = false;
  Box window{};
  int width = 800;
  bool stretch = false;
  bool setup = true;
  LayerMap layers;
  GdsOptions gds;
};

bool take_number(const Args& args, std::size_t& i, double& out) {
  if (i + 1 >= args.size() || !parse_decimal(args[i + 1], out) || !std::isfinite(out)) return false;
  ++i;
  return true;
}

// True when both names reach one file (an output that does not exist yet reaches none).
bool same_file(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

// Takes -o and the command's options out of the arguments and leaves the design file and the
// assignments to split_design_args. False with the usage error's status on anything else.
bool parse_layout_args(const Command& self, const Args& args, bool svg, LayoutArgs& out, Io io,
                       int& status) {
  Args rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o" || a == "--output") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        status = usage_error(self, "-o takes the output file name", io);
        return false;
      }
      out.output = args[++i];
    } else if (svg && a == "--window") {
      double v[4];
      for (double& x : v) {
        if (!take_number(args, i, x)) {
          status = usage_error(self, "--window takes four numbers XMIN XMAX ZMIN ZMAX", io);
          return false;
        }
      }
      if (!(v[0] < v[1] && v[2] < v[3])) {
        status = usage_error(self, "--window needs XMIN < XMAX and ZMIN < ZMAX", io);
        return false;
      }
      out.window = {v[0], v[1], v[2], v[3]};
      out.has_window = true;
    } else if (svg && a == "--width") {
      if (i + 1 >= args.size() || !parse_int(args[i + 1], out.width) || out.width < 200 ||
          out.width > 20000) {
        status = usage_error(self, "--width takes a number of pixels from 200 to 20000", io);
        return false;
      }
      ++i;
    } else if (svg && (a == "--stretch" || a == "--no-setup")) {
      (a == "--stretch" ? out.stretch : out.setup) = a == "--stretch";
    } else if (svg && a == "--layers") {
      std::string text, error;
      if (i + 1 >= args.size() || !read_input_file(args[i + 1].c_str(), 1 << 20, text).ok() ||
          !parse_layer_map(text, out.layers, error)) {
        status = usage_error(self,
                             "--layers takes a readable layer map file (lines 'LAYER NAME "
                             "[#rrggbb] [hole]')" +
                                 (error.empty() ? "" : ": " + error),
                             io);
        return false;
      }
      ++i;
    } else if (!svg && (a == "--unit" || a == "--precision")) {
      double& target = a == "--unit" ? out.gds.unit : out.gds.precision;
      if (!take_number(args, i, target) || !(target > 0)) {
        status = usage_error(self, a + " takes a positive length in metres", io);
        return false;
      }
    } else if (!svg && a == "--cell") {
      if (i + 1 >= args.size() || !valid_gds_cell_name(args[i + 1])) {
        status = usage_error(self, "--cell takes a name of 1 to 32 letters, digits, _, ? or $", io);
        return false;
      }
      out.gds.cell = args[++i];
    } else {
      rest.push_back(a);
    }
  }
  Args files;
  if (!split_design_args(self, rest, 1, files, out.assignments, io, status)) return false;
  out.file = files[0];
  if (out.output.empty()) {
    status = usage_error(self, "-o FILE is required", io);
    return false;
  }
  if (!svg && !(out.gds.precision <= out.gds.unit)) {
    status = usage_error(self, "--precision must not exceed --unit", io);
    return false;
  }
  if (!svg && !(gds_real_fits(out.gds.unit) && gds_real_fits(out.gds.precision) &&
                gds_real_fits(out.gds.precision / out.gds.unit))) {
    status = usage_error(self, "--unit and --precision must lie from about 1e-78 to 7e75", io);
    return false;
  }
  if (!out.file.empty() && same_file(out.file, out.output)) {
    status = usage_error(self, "-o must not name the input design", io);
    return false;
  }
  return true;
}

int write_output(const Command& self, const std::string& path, const std::string& data,
                 const std::string& what, Io io) {
  std::string error;
  if (!replace_output(path, data, error)) {
    io.err << "dataindexbx " << self.name << ": " << shown(error) << '\n';
    return kExitFailure;
  }
  io.out << "wrote " << shown(path) << " (" << what << ")\n";
  return kExitOk;
}

}  // namespace

int cmd_render(const Args& args, Io io) {
  const Command& self = command("render");
  LayoutArgs parsed;
  int status = kExitUsage;
  if (!parse_layout_args(self, args, true, parsed, io, status)) return status;
  CircuitPtr design = load_design(self, parsed.file, parsed.assignments, io, status);
  if (!design) return status;
  set_geometry_circuit(design.get());
  std::string svg;
  std::size_t count = 0;
  const RenderOptions options{parsed.has_window, parsed.window, parsed.width,
                              parsed.stretch,    parsed.setup,  parsed.layers};
  const bool ok = run_trapped(
      [&] {
        svg = design_svg(*design, options, &count);
        return true;
      },
      false);
  if (!ok) return kExitFailure;
  if (count == 0) io.err << "dataindexbx render: warning: the design draws nothing in the window\n";
  return write_output(self, parsed.output, svg, std::to_string(count) + " outlines", io);
}

int cmd_gds(const Args& args, Io io) {
  const Command& self = command("gds");
  LayoutArgs parsed;
  int status = kExitUsage;
  if (!parse_layout_args(self, args, false, parsed, io, status)) return status;
  CircuitPtr design = load_design(self, parsed.file, parsed.assignments, io, status);
  if (!design) return status;
  set_geometry_circuit(design.get());
  std::string bytes, error;
  std::size_t count = 0;
  const bool ok =
      run_trapped([&] { return design_gds(*design, parsed.gds, bytes, error, &count); }, false);
  if (!ok) {
    if (!error.empty()) {
      io.err << "dataindexbx gds: " << error << "; " << shown(parsed.output) << " not written\n";
    }
    return kExitFailure;
  }
  return write_output(self, parsed.output, bytes,
                      std::to_string(count) + " boundaries in cell " + parsed.gds.cell, io);
}

}  // namespace dibx::cli
