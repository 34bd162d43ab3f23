// The grating sections of a design along z.
#include <ostream>
#include <string>
#include <vector>

#include "geometry/grating.h"
#include "tools/cli.h"
#include "tools/command_output.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"

namespace dibx::cli {
namespace {

// Builds the design, then lets the library cut it into sections and prints them in the order it
// returns them. trapped supplies the exit status.
int run(const Command& self, const ParsedArgs& args, Io io) {
  const DesignSession design(self, args.file, args.assignments, io);
  if (!design) return design.status();
  return trapped(io, [&] {
    std::vector<GratingSection> sections;
    grating_sections(*design, sections);
    for (const GratingSection& s : sections) {
      // The order is the one the help text promises, so a change here needs the same change there.
      // has_grating is printed as a number, and the three types come last before the colon.
      std::string line =
          numbers_line({s.z_start, s.z_end}) + ' ' + std::to_string(s.has_grating) + ' ' +
          numbers_line({s.period, s.duty, s.bias, s.phase, s.apodization_coef, s.chirp_coef}) +
          ' ' + std::to_string(s.profile_type) + ' ' + std::to_string(s.apodization_type) + ' ' +
          std::to_string(s.chirp_type) + " :";
      // components is read from 1, so it must hold component_count + 1 elements: a count of 2
      // reads elements 1 and 2. With a count of 0 the line ends at the colon.
      for (int k = 1; k <= s.component_count; ++k) {
        // The component's number in the design, not its place k in the section.
        line += ' ' + std::to_string(s.components[static_cast<std::size_t>(k)].number);
      }
      emit(io, line);
    }
  });
}

}  // namespace

Command sections_command() {
  static const Syntax syntax{
      .forms = {"DESIGN.ind [NAME=VALUE ...]"}, .min_positional = 1, .max_positional = 1};
  static constexpr const char* description =
      "Divides the design along z into grating sections and prints one line per section:\n"
      "  Z0 Z1 HAS PERIOD DUTY BIAS PHASE APODCOEF CHIRPCOEF PROFILE APOD CHIRP : N1 N2 ...\n"
      "the range, 1 when a grating covers it, the grating's parameters and types, and the\n"
      "numbers of the components covering the section. Warnings are printed as the library\n"
      "prints them.\n";
  return make_command("sections", "print the grating sections of a design", syntax, description,
                      run);
}

}  // namespace dibx::cli
