// Reading design files into designs.
//
// A design file holds symbol assignments followed by blocks (components, pathways, monitors,
// launch fields, layer tables and tapers, index tensors, the electrode layer table, materials,
// user functions, scan descriptions and text blocks). Every syntax error ends the read with
// "Parse error in file %s at line %d:\n%s" naming the file and the line.
#pragma once

#include <string>
#include <string_view>

#include "circuit/circuit.h"

namespace dibx {

// Reads a design: `command_line` holds a file name (".ind" is appended when it has no "."),
// optionally followed by blank-separated NAME=VALUE assignments and @FILE symbol files that
// are applied after the file. Then resolves the layout. Null after a reported error. The
// suite's temporary design files "beam.$$$" and "keltra.tmp" are deleted once read.
Circuit* circuit_read(const char* command_line);

// circuit_read without the last step: circuit references stay components of the design (their
// designs loaded and resolved), so that the design is as its file wrote it, its expressions,
// local symbols and relative placements included, with every value evaluated. This is the
// design to write back (circuit_write).
Circuit* circuit_read_unflattened(const char* command_line);

// circuit_read (`flatten` true) or circuit_read_unflattened of the design file `name` taken as
// it is (no ".ind" appended, blanks allowed), or, when `text` is given, of that text under the
// name `name` (which parse errors then show and beside which circuit references are looked up;
// no file is deleted). `assignments` holds the NAME=VALUE words and @FILE symbol files applied
// after it. Without `text`, `file_text` (when given) receives the text of the file as it was
// read: the design is made from that text, so that the caller holds what was read (also when
// the file is a temporary design file, deleted once read).
Circuit* circuit_read_source(const char* name, const std::string* text,
                             std::string_view assignments, bool flatten = true,
                             std::string* file_text = nullptr);

// A new design loaded from `name` (nothing resolved); null after a reported error.
Circuit* circuit_read_file(const char* name);

// Replaces the contents of `circuit` by the design file `name`. Returns 1 on success, 0
// after a reported error (the design then holds what was read so far). Unless called for a
// read of circuit_read, it also resolves the layout.
int circuit_load(Circuit* circuit, const char* name);

// The same for a design file already in memory; `name` is the name parse errors show.
int circuit_load_text(Circuit* circuit, const char* name, std::string text);

// Reader state that lives across reads.
struct ReaderState {
  int read_only = 0;  // set while circuit_read reads its file: loading stops after the file
  int medium = 1;     // ND_EPS or ND_MU: the half of a material that dispersion keys fill
  // Set while the file of a circuit reference is read: a file whose first meaningful line
  // (not blank, not a comment) does not begin with a word followed by a blank, "=" or the
  // line's end is refused with kNotADesignFile, and a parse error message is cut after
  // kForeignTextShown characters (and "...") so that little of a foreign file is shown.
  int reading_reference = 0;
};

// Format of the message for a referenced file that is not a design: the file.
inline constexpr char kNotADesignFile[] = "%s is not a design file.";
inline constexpr std::size_t kForeignTextShown = 100;
ReaderState& reader_state() noexcept;
// Back to the state at process start; for tests.
void reset_reader_state() noexcept;

}  // namespace dibx
