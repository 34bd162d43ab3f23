/*
 * Copies a design file through memory: the design is loaded with its circuit references kept, then
 * written to the second file name. write_command bundles the run function with its syntax and help
 * text for the host. The output name is examined once the design has loaded, and writing comes
 * last, so a design that cannot be read leaves the output file alone.
 */
#include <ostream>
#include <string>

#include "design/writer.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"

namespace dibx::cli {

namespace {

int run(const Command& self, const ParsedArgs& args, Io io) {
  // Index 1 exists because the syntax below demands exactly two positional arguments.
  const std::string& output = args.positional[1];
  // The design as its file has it: circuit references, expressions and placements kept.
  const DesignSession design(self, args.file, args.assignments, io, false);
  if (!design) return design.status();
  if (const std::string refusal = output_refusal(output); !refusal.empty()) {
    return failure(self, refusal, io);
  }
  if (!circuit_write_file(design.get(), output.c_str())) {
    return failure(self, "cannot write " + output, io);
  }
  return kExitOk;
}

}  // namespace

Command write_command() {
  static const Syntax syntax{
      .forms = {"IN.ind OUT.ind [NAME=VALUE ...]"}, .min_positional = 2, .max_positional = 2};
  static constexpr const char* description =
      "Reads and resolves IN.ind (with the assignments applied) and writes the design as read\n"
      "to OUT.ind in the design file format: circuit references, expressions, local symbols,\n"
      "texts and relative placements stay as they are, so OUT.ind lays out as IN.ind does.\n"
      "OUT.ind is replaced in one step once the whole design is written, so after a failure\n"
      "it is as it was; OUT.ind may be IN.ind.\n";
  return make_command("write", "read a design file and write it back", syntax, description, run);
}

}  // namespace dibx::cli
