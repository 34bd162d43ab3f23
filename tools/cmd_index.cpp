/*
 * Builds the data index of a run for one result family and reports where it was written and how
 * many entries it has. The command made by index_command leads to run, which settles the family,
 * opens the design and checks the output path before it calls the family's builder. The builder's
 * outcome is not taken from a return value but from the record behind dataindex::last_write, so
 * that record has to be read both before and after the build.
 */
#include <ostream>
#include <string>

#include "dataindex/index_families.h"
#include "host/data_index.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"

namespace dibx::cli {

namespace {

int run(const Command& self, const ParsedArgs& args, Io io) {
  const std::string prefix = args.text("--prefix");
  const IndexFamily* family = nullptr;
  if (args.has("--family")) {
    family = find_index_family(args.text("--family"));
    if (!family) return usage_error(self, "unknown family '" + args.text("--family") + "'", io);
  }
  const std::string& design_file = args.file;
  if (prefix.empty()) return usage_error(self, "--prefix is required", io);

  if (design_file.empty() && !family)
    return usage_error(self, "--family is required without a design file", io);
  const DesignSession design(self, design_file, args.assignments, io);
  if (!design) return design.status();
  // Without a family this is reached only when a design file was given, since the check above
  // demands --family otherwise.
  if (!family) family = find_index_family(design_family(*design));
  if (!family)
    return usage_error(self, "the design's symbols name no result family; give --family", io);
  // Checked before the build, so an output path that is refused is reported without running the
  // builder.
  if (const std::string refusal = output_refusal(prefix + ".dataindex"); !refusal.empty()) {
    return failure(self, refusal, io);
  }
  const unsigned long writes_before = dataindex::last_write().serial;
  family->build(design.get(), prefix.c_str());
  // The index is written when the builder ends it: this run's write must have landed.
  const dataindex::WriteReport written = dataindex::last_write();
  // An unchanged serial means the report still describes an earlier write, or none. This test must
  // therefore come before `ok` and `error` are believed.
  if (written.serial == writes_before)
    return failure(self, "no index was written for " + prefix, io);
  if (!written.ok) return failure(self, written.error, io);
  io.out << "wrote " << shown(written.path) << " (" << written.entries << " entries";
  // empty_by_design is either null or the reason to show. With a reason, an index without entries
  // prints as '(0 entries: reason)'; with null it prints just the count.
  if (written.entries == 0 && family->empty_by_design) io.out << ": " << family->empty_by_design;
  io.out << ")\n";
  return kExitOk;
}

}  // namespace

Command index_command() {
  static const Syntax syntax{
      .options = {{"--prefix", nullptr, "P", "the output prefix: writes P.dataindex",
                   ValueType::kName},
                  {"--family", nullptr, "F", "the result family: band, qscout, serate or green",
                   ValueType::kName}},
      .forms = {"DESIGN.ind --prefix [--family] [NAME=VALUE ...]",
                "--family --prefix [NAME=VALUE ...]"},
      .max_positional = 1,
  };
  static constexpr const char* description =
      "Calls the index builder of result family F (band, qscout, serate or green) with a\n"
      "design and the output prefix P, and so writes P.dataindex.\n"
      "\n"
      "The first form reads, resolves and evaluates the design file with the assignments\n"
      "applied after it, as the suite's programs do. Without --family the design's symbols\n"
      "name the family: serate when a serate_ symbol is defined, else band when a pbg_\n"
      "symbol is defined; otherwise --family is required.\n"
      "\n"
      "The second form builds an in-memory design whose symbols are the assignments (a value\n"
      "that reads as a number is stored as a number, any other value as a text).\n"
      "\n"
      "Prints 'wrote P.dataindex (N entries)' when this run's index was written (for a family\n"
      "whose runs record no entries, green, with the reason after N); when it\n"
      "could not be (full disk, no permission), prints the reason and exits 1, and any\n"
      "earlier P.dataindex stays as it was.\n";
  return make_command("index", "build the data index of a run", syntax, description, run);
}

}  // namespace dibx::cli
