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

CircuitPtr read_design(const std::string& file, const std::vector<std::string>& assignments,
                       std::string& error, bool flatten) {
  // The reader takes one command line split at blanks: a blank would change its meaning.
  if (file.find_first_of(" \t") != std::string::npos) {
    error = "design file names with blanks are not supported: " + file;
    return nullptr;
  }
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

DesignSession::DesignSession(const Command& command, const std::string& file,
                             const Args& assignments, Io io, bool flatten) {
  std::string error;
  if (!file.empty()) {
    design_ = read_design(file, assignments, error, flatten);
    if (!design_) failure(command, error.empty() ? "cannot read design " + file : error, io);
  } else if (CircuitPtr design(circuit_create()); !design) {
    failure(command, "cannot create a design", io);
  } else {
    for (const std::string& a : assignments) {
      if (!assign_symbol(*design, a, error)) {
        status_ = usage_error(command, error, io);
        return;
      }
    }
    design_ = std::move(design);
  }
  if (!design_) return;
  status_ = kExitOk;
  set_current_design(design_.get());
  set_geometry_circuit(design_.get());
}

DesignSession::~DesignSession() {
  if (!design_) return;
  set_current_design(nullptr);
  set_geometry_circuit(nullptr);
}

std::string beyond_design(const std::string& file, const char* what, int number, int count) {
  return (file.empty() ? std::string("the design") : file) + " has no " + what + ' ' +
         std::to_string(number) + ": it has " + std::to_string(count);
}

const Component* design_component(const Command& command, const DesignSession& design,
                                  const std::string& file, int number, Io io) {
  const Component* c = circuit_component(design.get(), number);
  if (!c) failure(command, beyond_design(file, "component", number, design->component_count), io);
  return c;
}

std::string design_summary(Circuit& design) {
  std::map<int, int> by_type;
  for (int i = 1; i <= design.component_count; ++i) {
    const Component* c = circuit_component(&design, i);
    if (c) ++by_type[c->type];
  }
  std::ostringstream os;
  os << design.symbol_count << " symbols, " << design.component_count << " components";
  if (!by_type.empty()) {
    os << " (";
    bool first = true;
    for (const auto& [type, n] : by_type) {
      const char* name = component_type_name(type);
      os << (first ? "" : ", ") << n << ' ' << (name ? name : "unknown");
      first = false;
    }
    os << ')';
  }
  const CurrentDesign current(&design);
  const TimeMonitorSet monitors(&design, 0);
  os << ", " << design.pathway_count << " pathways, " << design.monitor_count << " monitors, "
     << design.launch_count << " launch fields, " << monitors.design_count << " time monitors, "
     << material_list_count(design.materials) << " materials";
  return os.str();
}

}  // namespace dibx::cli
