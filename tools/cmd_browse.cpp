// The results browser page of some data indexes.
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>

#include "export/layout_shapes.h"
#include "export/svg_render.h"
#include "results/browse_page.h"
#include "runtime/error.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"

namespace dibx::cli {

namespace {

// Gathers the prefixes and, if asked, the design's picture into one BrowseInput, renders the page
// in memory and only then touches the disk. A bad command line or design therefore leaves the
// output directory uncreated.
int run(const Command& self, const ParsedArgs& args, Io io) {
  BrowseInput input;
  input.prefixes = args.positional;
  const std::string directory = args.text("--output");
  if (input.prefixes.empty()) return usage_error(self, "name at least one index PREFIX", io);
  if (directory.empty()) return usage_error(self, "-o DIR is required", io);
  if (args.has("--design")) {
    const std::string& file = args.text("--design");
    // The empty braces are the assignments: this command takes none, so the design is drawn as its
    // file has it.
    const DesignSession design(self, file, {}, io);
    if (!design) return design.status();
    RenderOptions options;
    options.width = 900;
    // run_trapped gives the fallback false when the library raises an error while drawing. The
    // command then stops without a page instead of writing one that lacks the requested picture.
    const bool drawn = run_trapped(
        [&] {
          input.design_svg = design_svg(*design, options);
          return true;
        },
        false);
    if (!drawn) return kExitFailure;
    input.design_name = file;
  }
  const std::string page = browse_page_html(input);
  std::error_code ec;
  // The overload with an error code reports failure without throwing, and a directory that already
  // exists is no error.
  std::filesystem::create_directories(directory, ec);
  const std::string path = (std::filesystem::path(directory) / "index.html").string();
  std::string error;
  // The order matters: after a failed create_directories, replace_output is not tried and error is
  // still empty, so the message below is built from ec. Otherwise error holds the reason, which
  // may be that the library reported errors while the page was made.
  if (ec || !replace_output(path, page, error)) {
    return failure(self, ec ? directory + ": " + ec.message() : error, io);
  }
  io.out << "wrote " << shown(path) << " (open it in a browser)\n";
  return kExitOk;
}

}  // namespace

Command browse_command() {
  // A maximum of -1 lifts the limit on positional words, so any number of prefixes is accepted;
  // run itself insists on at least one.
  static const Syntax syntax{
      .options = {{"--output", "-o", "DIR", "the directory of the page", ValueType::kName},
                  {"--design", nullptr, "DESIGN.ind", "head the page with the design's picture",
                   ValueType::kName}},
      .forms = {"PREFIX... [--design] -o"},
      .max_positional = -1,
      .assignments = false,
  };
  static constexpr const char* description =
      "Reads PREFIX.dataindex of every PREFIX, asks the descriptor producers for each entry's\n"
      "descriptor and reads each result file as its descriptor says. Writes DIR/index.html, one\n"
      "self-contained page (no network, no other file): per entry the descriptor, a plot of\n"
      "the file's curves (axis and curve names from the descriptor, a log axis where values\n"
      "span decades, long files thinned to the pixel columns), its first rows, or a note for a\n"
      "file that is missing or cannot be read. Hovering a plot shows the nearest value;\n"
      "clicking a legend entry hides or shows its curve. With --design the layout picture\n"
      "of DESIGN.ind heads the page.\n";
  return make_command("browse",
                      "write a results page of data indexes: every file plotted as described",
                      syntax, description, run);
}

}  // namespace dibx::cli
