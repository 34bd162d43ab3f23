// Reading design files for the command-line host.
#pragma once

#include <string>
#include <vector>

#include "circuit/component.h"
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

// The design a command works on, made the current design (symbol reads) and the geometry
// circuit (user tapers, layer tables) for the life of the object; both are cleared afterwards,
// so that no command leaves a released design behind. The design is `file` read as read_design
// does, or, when `file` is empty, an in-memory design whose symbols are the assignments (see
// assign_symbol). After a failure, reported on io.err under the command's name, the session
// holds no design and status() is kExitFailure, or kExitUsage for an assignment that does not
// fit a symbol. `flatten` as for read_design.
class DesignSession {
 public:
  DesignSession(const Command& command, const std::string& file, const Args& assignments, Io io,
                bool flatten = true);
  // No design at all: nothing is made current.
  DesignSession() noexcept = default;
  DesignSession(const DesignSession&) = delete;
  DesignSession& operator=(const DesignSession&) = delete;
  ~DesignSession();

  explicit operator bool() const noexcept { return design_ != nullptr; }
  Circuit* get() const noexcept { return design_.get(); }
  Circuit& operator*() const noexcept { return *design_; }
  Circuit* operator->() const noexcept { return design_.get(); }
  int status() const noexcept { return status_; }

 private:
  CircuitPtr design_;
  int status_ = kExitFailure;
};

// Makes a design current for symbol reads for the life of the object and makes the one
// current before it current again afterwards.
class CurrentDesign {
 public:
  explicit CurrentDesign(Circuit* design) noexcept : before_(current_design()) {
    set_current_design(design);
  }
  CurrentDesign(const CurrentDesign&) = delete;
  CurrentDesign& operator=(const CurrentDesign&) = delete;
  ~CurrentDesign() { set_current_design(before_); }

 private:
  Circuit* before_;
};

// The failure message of a number (`what` N, a component or a time monitor) beyond the
// `count` the design `file` (empty: the in-memory design) has: that is a fault of the design
// named, so commands report it as a failure (kExitFailure), not as wrong usage.
std::string beyond_design(const std::string& file, const char* what, int number, int count);

// Component `number` of the session's design (from `file`), or null after the failure
// beyond_design says was printed.
const Component* design_component(const Command& command, const DesignSession& design,
                                  const std::string& file, int number, Io io);

// One line: symbols, components by type, pathways, monitors, launch fields, time monitors,
// materials. The time monitors are counted with the design's own run symbols (it is made
// current for that).
std::string design_summary(Circuit& design);

}  // namespace dibx::cli
