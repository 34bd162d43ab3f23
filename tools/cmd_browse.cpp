// The results browser page of some data indexes.
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>

#include "export/layout_shapes.h"
#include "export/svg_render.h"
#include "geometry/context.h"
#include "results/browse_page.h"
#include "runtime/error.h"
#include "tools/cli.h"
#include "tools/design_file.h"

namespace dibx::cli {

int cmd_browse(const Args& args, Io io) {
  const Command& self = command("browse");
  BrowseInput input;
  std::string directory, design;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o" || a == "--output" || a == "--design") {
      if (i + 1 >= args.size() || args[i + 1].empty())
        return usage_error(self, a + " takes a name", io);
      (a == "--design" ? design : directory) = args[++i];
    } else if (a.starts_with("-")) {
      return usage_error(self, "unknown option " + a, io);
    } else {
      input.prefixes.push_back(a);
    }
  }
  if (input.prefixes.empty()) return usage_error(self, "name at least one index PREFIX", io);
  if (directory.empty()) return usage_error(self, "-o DIR is required", io);
  if (!design.empty()) {
    int status = kExitFailure;
    CircuitPtr circuit = load_design(self, design, {}, io, status);
    if (!circuit) return status;
    set_geometry_circuit(circuit.get());
    RenderOptions options;
    options.width = 900;
    const bool drawn = run_trapped(
        [&] {
          input.design_svg = design_svg(*circuit, options);
          return true;
        },
        false);
    set_geometry_circuit(nullptr);
    if (!drawn) return kExitFailure;
    input.design_name = design;
  }
  const std::string page = browse_page_html(input);
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  const std::string path = (std::filesystem::path(directory) / "index.html").string();
  std::string error;
  if (ec || !replace_output(path, page, error)) {
    io.err << "dataindexbx browse: " << shown(ec ? directory + ": " + ec.message() : error) << '\n';
    return kExitFailure;
  }
  io.out << "wrote " << shown(path) << " (open it in a browser)\n";
  return kExitOk;
}

}  // namespace dibx::cli
