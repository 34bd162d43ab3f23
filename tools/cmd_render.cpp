// Drawing a design as SVG.
#include <ostream>
#include <string>

#include "export/layer_map.h"
#include "export/layout_shapes.h"
#include "export/svg_render.h"
#include "runtime/error.h"
#include "runtime/file_io.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"
#include "tools/output_file.h"

namespace dibx::cli {

namespace {

// Goes from the cheap checks to the costly work: options, layer map, design, drawing and finally
// the file. Each failure returns at once, so the output file is not touched until the picture is
// complete.
int run(const Command& self, const ParsedArgs& args, Io io) {
  if (const std::string problem = output_problem(args); !problem.empty())
    return usage_error(self, problem, io);
  RenderOptions options;
  options.has_window = args.has("--window");
  // Filled even without --window; has_window tells the renderer whether the four numbers count.
  options.window = {args.number("--window", 0, 0), args.number("--window", 0, 1),
                    args.number("--window", 0, 2), args.number("--window", 0, 3)};
  // The preset width is passed as the fallback, so leaving out --width keeps the value
  // RenderOptions starts with.
  options.width = args.integer("--width", options.width);
  options.stretch = args.has("--stretch");
  // The option switches something off, hence the negation: setup is true unless --no-setup is
  // given.
  options.setup = !args.has("--no-setup");
  options.domain = args.has("--domain");
  // Handled before the design is read, so a bad layer map is reported first. Without the option,
  // options.layers stays as constructed and the design's own 'layers' text block can still name
  // layers.
  if (args.has("--layers")) {
    const std::string& file = args.text("--layers");
    std::string text, error;
    if (!read_input_file(file.c_str(), 1 << 20, text).ok()) {
      // One message covers whatever kept the file from being read; a file that was read but is
      // malformed gets the parser's own text below.
      return failure(self, file + ": cannot read the layer map", io);
    }
    if (!parse_layer_map(text, options.layers, error)) {
      return failure(self, file + ": " + error, io);
    }
  }
  const DesignSession design(self, args.file, args.assignments, io);
  if (!design) return design.status();
  std::string svg;
  // Set by design_svg through the pointer: the number of outlines drawn, used for the warning and
  // the closing report.
  std::size_t count = 0;
  // The drawing is built in memory inside the trap. After a library error the function returns
  // with nothing written, and an existing output file keeps its contents.
  const bool ok = run_trapped(
      [&] {
        svg = design_svg(*design, options, &count);
        return true;
      },
      false);
  if (!ok) return kExitFailure;
  // Just a warning: the picture, which may still show axes and set-up, is written all the same,
  // and this case does not change the exit status.
  if (count == 0) print_message(self, "warning: the design draws nothing in the window", io);
  // The status of the write is the status of the command. For twelve outlines the summary passed
  // along reads '12 outlines'.
  return write_output(self, args.text("--output"), svg, std::to_string(count) + " outlines", io);
}

}  // namespace

Command render_command() {
  // The limits on --width are checked with the options, so run passes the number on without
  // testing it. Exactly one positional word, the design file, is required.
  static const Syntax syntax{
      .options = {kOutputOption,
                  kWindowOption,
                  {"--width", nullptr, "PIXELS", "the picture's width (default 800)",
                   ValueType::kInt, nullptr, 200, 20000},
                  {"--stretch", nullptr, "", "fill the picture (x and z scales differ)"},
                  {"--no-setup", nullptr, "", "leave out monitors, regions, launches, boundaries"},
                  {"--domain", nullptr, "",
                   "draw the domain even where the design gives no boundary_gap"},
                  {"--layers", nullptr, "FILE", "a layer map: lines 'LAYER NAME [#rrggbb] [hole]'",
                   ValueType::kName}},
      .forms = {"DESIGN.ind -o [--window] [--width] [--stretch] [--no-setup] [--domain] [--layers] "
                "[NAME=VALUE ...]"},
      .min_positional = 1,
      .max_positional = 1,
  };
  // The window rules here must stay in step with 'outline', which promises the same outlines for
  // the same window.
  static constexpr const char* description =
      "Reads and resolves the design file (with the assignments applied after it) and draws\n"
      "every component's outline, as 'outline' prints it for the same window, with z to the\n"
      "right and x up, both in micrometres. Structures are filled in the colour of their\n"
      "mask_layer from one palette of ten colours that stay apart in grey (layers 10 to 19\n"
      "hatched, 20 to 29 cross-hatched, and so on); a component's own colour wins (COLOR_NONE:\n"
      "outline only). A legend lists the layers drawn. A layer map names layers, gives them\n"
      "colours and marks cut layers, one line 'LAYER NAME [#rrggbb] [hole]' each: the\n"
      "design's text block named 'layers' and --layers FILE (whose lines win). Shapes of a\n"
      "'hole' layer are drawn over the others as white hatched holes.\n"
      "The simulation set-up is drawn over the layout and named in the legend: time monitors\n"
      "(red dashes), simulation regions (green dashes), the domain (grey dots; when the design\n"
      "defines boundary_gap, or with --domain), each launch (a\n"
      "dash-dot line across its width with an arrow) and, for an FDTD set-up (time monitors,\n"
      "regions or fdtd = 1), the boundary conditions of the x and z sides of each region (of\n"
      "the domain without regions): PML as a hatched band outside the side (not to scale),\n"
      "periodic, symmetric and antisymmetric as lines. --no-setup leaves all of it out.\n"
      "Both axes have ticks at round numbers and share one scale: a window too thin or too\n"
      "tall for the picture is widened about its centre. --stretch fills a plot half as\n"
      "high as wide instead, with a scale bar on each axis and a note of the stretch. Each\n"
      "outline's title (shown on hover) gives the component's number, type, name, layer and\n"
      "begin and end points. The window defaults to the structure's extent, with where the\n"
      "monitors and regions sit (their boxes and the domain when the domain is drawn), and\n"
      "a margin of 5 %. PIXELS (200 to 20000,\n"
      "default 800) is the picture's width; text grows with it. A design that draws nothing\n"
      "in the window is said so on the error output. FILE is replaced in one step once it is\n"
      "complete.\n";
  return make_command("render", "draw a design's outlines as an SVG picture", syntax, description,
                      run);
}

}  // namespace dibx::cli
