/*
 * Turns command-line arguments into a design in memory. split_design_args separates file names
 * from assignments; load_design then either has read_design pass both to the reader as one command
 * line, or creates an empty design and stores the assignments itself. A design read from a file
 * also sets the shared geometry circuit and domain, so reading a second one replaces those of the
 * first. design_summary describes a loaded design in one line.
 */
#include "tools/design_file.h"

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>

#include "circuit/component.h"
#include "design/reader.h"
#include "fdtd/time_monitor.h"
#include "geometry/context.h"
#include "materials/material_list.h"
#include "runtime/error.h"
#include "symbols/symtab.h"
#include "tools/design_args.h"

namespace dibx::cli {

bool split_design_args(const Command& self, const Args& args, std::size_t files, Args& positional,
                       Args& assignments, Io io, int& status) {
  for (const std::string& a : args) {
    if (!a.empty() && a[0] == '-') {
      status = usage_error(self, "unknown option '" + a + "'", io);
      return false;
    }
    // The first `files` arguments are taken as names without looking for '=', so a file called
    // `a=b.ind` can still be opened; only later arguments are tested as assignments.
    if (positional.size() < files) {
      positional.push_back(a);
    } else if (is_assignment(a)) {
      assignments.push_back(a);
    } else {
      status = usage_error(self, "unexpected argument '" + a + "'", io);
      return false;
    }
  }
  if (positional.size() < files) {
    status = usage_error(self, "missing file name", io);
    return false;
  }
  return true;
}

CircuitPtr read_design(const std::string& file, const std::vector<std::string>& assignments,
                       std::string& error, bool flatten) {
  // The reader takes one command line split at blanks: a blank would change its meaning.
  if (file.find_first_of(" \t") != std::string::npos) {
    error = "design file names with blanks are not supported: " + file;
    return nullptr;
  }
  // The file comes first, then each assignment after one blank: `d.ind w=2 h=3`.
  std::string command_line = file;
  for (const std::string& a : assignments) {
    if (a.find_first_of(" \t") != std::string::npos) {
      error = "assignments must not contain blanks: " + a;
      return nullptr;
    }
    // Symbol files (@FILE) and quoted names are the reader's to check.
    if (a[0] != '@' && a[0] != '"' && a[0] != '\'' && !check_assignment(a, error)) return nullptr;
    command_line += ' ';
    command_line += a;
  }
  CircuitPtr design(flatten ? circuit_read(command_line.c_str())
                            : circuit_read_unflattened(command_line.c_str()));
  if (design) {
    // Geometry reads the design's user tapers and layer tables through the layout circuit.
    set_geometry_circuit(design.get());
    set_design_domain(*design);
  }
  return design;
}

CircuitPtr load_design(const Command& command, const std::string& file, const Args& assignments,
                       Io io, int& status, bool flatten) {
  // Set in advance for the failures below; only a refused assignment changes it. It stays
  // kExitFailure on success too, so callers must test the returned pointer and read status only
  // when that is null.
  status = kExitFailure;
  std::string error;
  if (!file.empty()) {
    CircuitPtr design = read_design(file, assignments, error, flatten);
    if (!design) {
      io.err << "dataindexbx " << command.name << ": "
             << shown(error.empty() ? "cannot read design " + file : error) << '\n';
    }
    return design;
  }
  CircuitPtr design(circuit_create());
  if (!design) {
    io.err << "dataindexbx " << command.name << ": cannot create a design\n";
    return nullptr;
  }
  for (const std::string& a : assignments) {
    if (!assign_symbol(*design, a, error)) {
      // A bad assignment is a usage error here, whereas one passed along with a file makes
      // read_design fail and leaves kExitFailure.
      status = usage_error(command, error, io);
      return nullptr;
    }
  }
  return design;
}

std::string design_summary(Circuit& design) {
  // Ordered by type code, so the same design gives the same text each time.
  std::map<int, int> by_type;
  // Component numbers start at 1, hence the inclusive upper bound.
  for (int i = 1; i <= design.component_count; ++i) {
    const Component* c = circuit_component(&design, i);
    if (c) ++by_type[c->type];
  }
  std::ostringstream os;
  os << design.symbol_count << " symbols, " << design.component_count << " components";
  if (!by_type.empty()) {
    os << " (";
    bool first = true;
    // Two components of one type and one of another come out as `3 components (2 segment, 1
    // NAME)`.
    for (const auto& [type, n] : by_type) {
      const char* name = component_type_name(type);
      os << (first ? "" : ", ") << n << ' ' << (name ? name : "unknown");
      first = false;
    }
    os << ')';
  }
  // Must precede the TimeMonitorSet, which reads symbols of the current design; being declared
  // first, it also outlives it.
  const CurrentDesign current(&design);
  const TimeMonitorSet monitors(&design, 0);
  os << ", " << design.pathway_count << " pathways, " << design.monitor_count << " monitors, "
     << design.launch_count << " launch fields, " << monitors.design_count << " time monitors, "
     << material_list_count(design.materials) << " materials";
  return os.str();
}

}  // namespace dibx::cli
