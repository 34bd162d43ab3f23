#include <ostream>
#include <string>

#include "dataindex/index_families.h"
#include "host/data_index.h"
#include "tools/cli.h"
#include "tools/design_args.h"
#include "tools/design_file.h"

namespace dibx::cli {

int cmd_index(const Args& args, Io io) {
  const Command& self = command("index");
  const IndexFamily* family = nullptr;
  std::string prefix;
  std::string design_file;
  Args assignments;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--family" || a == "--prefix") {
      if (i + 1 == args.size()) return usage_error(self, a + " needs a value", io);
      const std::string& value = args[++i];
      if (a == "--prefix") {
        prefix = value;
        continue;
      }
      family = find_index_family(value);
      if (!family) return usage_error(self, "unknown family '" + value + "'", io);
    } else if (is_assignment(a)) {
      assignments.push_back(a);
    } else if (!a.empty() && a[0] != '-' && design_file.empty()) {
      design_file = a;
    } else {
      return usage_error(self, "unexpected argument '" + a + "'", io);
    }
  }
  if (prefix.empty()) return usage_error(self, "--prefix is required", io);

  if (design_file.empty() && !family)
    return usage_error(self, "--family is required without a design file", io);
  int status = kExitFailure;
  CircuitPtr design = load_design(self, design_file, assignments, io, status);
  if (!design) return status;
  if (!family) family = find_index_family(design_family(*design));
  if (!family)
    return usage_error(self, "the design's symbols name no result family; give --family", io);
  if (const std::string refusal = output_refusal(prefix + ".dataindex"); !refusal.empty()) {
    io.err << "dataindexbx index: " << refusal << '\n';
    return kExitFailure;
  }
  // The builder makes the design current itself (or ignores it); the guard clears it again.
  const CurrentDesign current(design.get());
  const unsigned long writes_before = dataindex::last_write().serial;
  family->build(design.get(), prefix.c_str());
  // The index is written when the builder ends it: this run's write must have landed.
  const dataindex::WriteReport written = dataindex::last_write();
  if (written.serial == writes_before) {
    io.err << "dataindexbx index: no index was written for " << shown(prefix) << '\n';
    return kExitFailure;
  }
  if (!written.ok) {
    io.err << "dataindexbx index: " << shown(written.error) << '\n';
    return kExitFailure;
  }
  io.out << "wrote " << shown(written.path) << " (" << written.entries << " entries)\n";
  return kExitOk;
}

}  // namespace dibx::cli
