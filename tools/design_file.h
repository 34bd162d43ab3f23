// Reading design files for the command-line host.
#pragma once

#include <string>
#include <vector>

#include "circuit/lifetime.h"
#include "fdtd/design_domain.h"
#include "symbols/design_handle.h"
#include "tools/cli.h"

namespace dibx::cli {

// Reads and resolves a design file with NAME=VALUE assignments applied after it, as the
// suite's programs do. Null after an error; the library has then printed the parse error
// (file and line) on standard output, and `error` says what the host could not pass on
// (a blank in the file name or in a value) when that was the cause. With `flatten` false
// circuit references stay as they are (circuit_read_unflattened): the design as written.
// The design read becomes the geometry circuit and sets the domain window
// (set_design_domain).
CircuitPtr read_design(const std::string& file, const std::vector<std::string>& assignments,
                       std::string& error, bool flatten = true);

// The design a command works on: `file` read as read_design does, or, when `file` is empty, an
// in-memory design whose symbols are the assignments (see assign_symbol). Null after a
// failure, which has been reported on io.err under the command's name; `status` is then
// kExitFailure, or kExitUsage for an assignment that does not fit a symbol. `flatten` as for
// read_design.
CircuitPtr load_design(const Command& command, const std::string& file, const Args& assignments,
                       Io io, int& status, bool flatten = true);

// Splits FILE... [NAME=VALUE ...] with `files` file names into `positional` and
// `assignments`; false (with the usage error's status) on an option, a missing file name or an
// argument that is neither.
bool split_design_args(const Command& self, const Args& args, std::size_t files, Args& positional,
                       Args& assignments, Io io, int& status);

// Makes a design current for symbol reads for the life of the object and clears the current
// design afterwards, so that no command leaves a released design current.
class CurrentDesign {
 public:
  explicit CurrentDesign(Circuit* design) noexcept { set_current_design(design); }
  CurrentDesign(const CurrentDesign&) = delete;
  CurrentDesign& operator=(const CurrentDesign&) = delete;
  ~CurrentDesign() { set_current_design(nullptr); }
};

// One line: symbols, components by type, pathways, monitors, launch fields, time monitors,
// materials. The time monitors are counted with the design's own run symbols (it is made
// current for that, and no design is current afterwards).
std::string design_summary(Circuit& design);

}  // namespace dibx::cli
