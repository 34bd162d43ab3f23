// Writing designs as design files that the reader reads back into the same design.
#pragma once

#include <string>

#include "circuit/circuit.h"

namespace dibx {

// Writes the design to `file_name`, resolving its layout first when resolve_first is
// non-zero. The file is replaced atomically once the whole text is produced (see
// replace_file_atomically): after any failure it is as it was, so `file_name` may be the
// design's own file. "Can't open output file" when no file can be created there, "Can't
// write output file <reason>" when writing it fails. Keys are written only where the field differs
// from what the reader gives it by default; enumerated fields by their constant names; parameters
// as their expression text or their number ("%.10lg"). Returns 1 on success, 0 after a reported
// error.
int circuit_write(Circuit* circuit, const char* file_name, int resolve_first);
int circuit_write_file(Circuit* circuit, const char* file_name);

// The text circuit_write would write, without resolving the layout. A component of unknown
// type is reported ("Internal: Unknown component type=%d") through raise_error.
std::string circuit_write_text(Circuit& circuit);

}  // namespace dibx
