// Drawing a design as SVG.
#include <ostream>
#include <string>

#include "export/layout_shapes.h"
#include "export/svg_render.h"
#include "runtime/error.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"
#include "tools/output_file.h"

namespace dibx::cli {

namespace {

int run(const Command& self, const ParsedArgs& args, Io io) {
  if (const std::string problem = output_problem(args); !problem.empty())
    return usage_error(self, problem, io);
  RenderOptions options;
  options.has_window = args.has("--window");
  options.window = {args.number("--window", 0, 0), args.number("--window", 0, 1),
                    args.number("--window", 0, 2), args.number("--window", 0, 3)};
  options.width = args.integer("--width", options.width);
  const DesignSession design(self, args.file, args.assignments, io);
  if (!design) return design.status();
  std::string svg;
  std::size_t count = 0;
  const bool ok = run_trapped(
      [&] {
        svg = design_svg(*design, options, &count);
        return true;
      },
      false);
  if (!ok) return kExitFailure;
  if (count == 0) print_message(self, "warning: the design draws nothing in the window", io);
  return write_output(self, args.text("--output"), svg, std::to_string(count) + " outlines", io);
}

}  // namespace

Command render_command() {
  static const Syntax syntax{
      .options = {kOutputOption,
                  kWindowOption,
                  {"--width", nullptr, "PIXELS", "the picture's width (default 800)",
                   ValueType::kInt, nullptr, 200, 20000}},
      .forms = {"DESIGN.ind -o [--window] [--width] [NAME=VALUE ...]"},
      .min_positional = 1,
      .max_positional = 1,
  };
  static constexpr const char* description =
      "Reads and resolves the design file (with the assignments applied after it) and draws\n"
      "every component's outline, as 'outline' prints it for the same window, with z to the\n"
      "right and x up. Components are filled with their colour (COLOR_NONE: outline only);\n"
      "time monitors and simulation regions are dashed outlines. The picture has axes with\n"
      "ticks in design units and a scale bar along z; each outline's title (shown on hover)\n"
      "is its component number and type. The window defaults to the design's extent, its time\n"
      "monitors and regions included, with a margin of 5 %. Both axes share one scale unless\n"
      "the window is more than four times as long as it is high (or the other way round).\n"
      "PIXELS (200 to 20000, default 800) is the picture's width. A design that draws nothing\n"
      "in the window is said so on the error output. FILE.svg is replaced in one step once\n"
      "it is complete.\n";
  return make_command("render", "draw a design's outlines as an SVG picture", syntax, description,
                      run);
}

}  // namespace dibx::cli
