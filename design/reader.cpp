#include "design/reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "circuit/circuit_materials.h"
#include "circuit/component.h"
#include "circuit/layer_tables.h"
#include "circuit/lifetime.h"
#include "circuit/limits.h"
#include "circuit/record_defaults.h"
#include "circuit/text_blocks.h"
#include "design/coord_refs.h"
#include "design/design_keys.h"
#include "design/evaluate.h"
#include "design/layout.h"
#include "design/line_reader.h"
#include "design/record_reader.h"
#include "design/references.h"
#include "design/source_place.h"
#include "design/symbol_assignments.h"
#include "geometry/polygon.h"
#include "materials/material_list.h"
#include "runtime/error.h"
#include "runtime/files.h"
#include "runtime/numbers.h"
#include "runtime/paths.h"
#include "runtime/strings.h"
#include "runtime/text.h"
#include "symbols/predefined.h"
#include "symbols/setting_names.h"
#include "symbols/symtab.h"

namespace dibx {
namespace {

// Removes what the design holds before a load: everything circuit_clear empties, the
// electrode layer table and the materials.
void forget_contents(Circuit& circuit) {
  circuit_clear(circuit);
  delete circuit.electrode_layers;
  circuit.electrode_layers = nullptr;
  material_list_delete(circuit.materials);
  circuit.materials = nullptr;
}

// After a successful read: the predefined-constant warning, and user functions named by
// user_taper_N / user_profile_N symbols become data-file functions.
void finish_load(Circuit& circuit) {
  const SymbolTable table = circuit_symbols(circuit);
  for (int i = 0; i < circuit.symbol_count; ++i) {
    const char* name = circuit.symbols[i].name;
    if (is_predefined(name)) {
      show_message(
          "Symbol '%s' is a predefined constant and should not be redefined.\nPlease edit the "
          "symbol table to correct this.",
          name);
    }
  }
  const int count = capacity_limits().max_user_functions;
  for (const auto& [functions, format] : {std::pair{circuit.user_tapers, "user_taper_%d"},
                                          std::pair{circuit.user_profiles, "user_profile_%d"}}) {
    for (int n = 1; n <= count; ++n) {
      if (functions[n - 1].type != 0) continue;
      char name[sizeof(SymbolEntry::name)];
      std::snprintf(name, sizeof name, format, n);
      const RecordResult symbol = symtab_get_record(table, name);
      if (!symbol.found) continue;
      functions[n - 1].type = UF_DATAFILE;
      copy_field(functions[n - 1].source, symbol.record.text);
      symtab_delete(table, name);
    }
  }
}

// The memory of the last design file read, kept for the next one (a large design's text
// would otherwise come from fresh pages on every read).
std::string& spare_text() {
  thread_local std::string text;
  return text;
}

std::string read_design_file(const char* name) {
  std::string text = std::move(spare_text());
  const InputStatus input = data_read(name, kDesignFileCap, text);
  if (input.kind == InputStatus::kCannotOpen) {
    raise_error("can't open input file %s.", name);
  } else if (!input.ok()) {
    // A directory, FIFO or device, a file beyond the cap, a read error: never a partial text.
    raise_error("can't read input file %s: %s.", name, input.reason().c_str());
  }
  return text;
}

// True when the first meaningful line of `text` begins as design lines do: a word (a letter or
// "_" first, then letters, digits, "_", "." or "$") followed by a blank, "=" or the line's
// end. A text without meaningful lines passes.
bool looks_like_design(std::string_view text) {
  const auto word_char = [](char c, bool first) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           (!first && ((c >= '0' && c <= '9') || c == '.' || c == '$'));
  };
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    line = line.substr(0, line.find('#'));
    const std::size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) continue;
    line.remove_prefix(start);
    std::size_t n = 0;
    while (n < line.size() && word_char(line[n], n == 0)) ++n;
    return n > 0 && (n == line.size() || line[n] == ' ' || line[n] == '\t' || line[n] == '\r' ||
                     line[n] == '=');
  }
  return true;
}

// A design's "datapath" symbol names the directories its data files are searched in.
void apply_data_path(Circuit& circuit) {
  char list[sizeof(SymbolEntry::text)];
  if (symtab_has(circuit_symbols(circuit), "datapath", list)) set_data_path(list);
}

// Builds the outline data of every polygon and every segment drawn as one; false after a
// reported error.
bool build_polygon_outlines(Circuit& circuit) {
  return run_trapped(
      [&circuit] {
        for (int n = 1; n <= circuit.component_count; ++n) {
          Component& c = *circuit_component(&circuit, n);
          if (component_effective_type(c) == kPolygon) polygon_outline_build(c);
        }
        return true;
      },
      false);
}

// Reads the file (or `text`) into `circuit`; unless circuit_read is reading, resolves the
// layout. `plan`, when given, receives the parameters to evaluate (see EvaluationPlan).
int load(Circuit* circuit, const char* name, std::string* text, EvaluationPlan* plan,
         bool text_of_file = false) {
  if (!name) name = "";
  EvaluationPlan own;
  if (!plan && !reader_state().read_only) plan = &own;
  const int loaded = run_trapped(
      [&] {
        try {
          if (!circuit) {
            raise_error("Internal: NULL Circuit structure.");
            return 0;
          }
          forget_contents(*circuit);
          LineSource source(text ? std::move(*text) : read_design_file(name));
          if (reader_state().reading_reference && !looks_like_design(source.text())) {
            fail_error(kNotADesignFile, name);
          }
          reader_position() = {name, 0};
          read_records(*circuit, source, plan);
          if (!text) spare_text() = source.take_text();
          return 1;
        } catch (const std::bad_alloc&) {
          fail_out_of_memory();
        }
      },
      0);
  if (!loaded) return 0;
  remember_design_file(circuit, text && !text_of_file ? nullptr : name);
  finish_load(*circuit);
  if (reader_state().read_only) return 1;
  apply_data_path(*circuit);
  const ReferencingFile referencing(name);
  if (!circuit_resolve_layout(circuit, plan)) return 0;
  build_polygon_outlines(*circuit);
  return 1;
}

Circuit* read_file(const char* name, EvaluationPlan* plan) {
  CircuitPtr circuit(circuit_create());
  if (!circuit || !load(circuit.get(), name, nullptr, plan)) return nullptr;
  return circuit.release();
}

}  // namespace

ReaderState& reader_state() noexcept {
  static ReaderState state;
  return state;
}

void reset_reader_state() noexcept { reader_state() = ReaderState{}; }

int circuit_load(Circuit* circuit, const char* name) {
  return load(circuit, name, nullptr, nullptr);
}

int circuit_load_text(Circuit* circuit, const char* name, std::string text) {
  return load(circuit, name, &text, nullptr);
}

Circuit* circuit_read_file(const char* name) { return read_file(name, nullptr); }

namespace {

// Whether `name` occurs in `text` as a whole word (not inside a longer name).
bool mentions(std::string_view text, std::string_view name) {
  const auto name_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (std::size_t at = text.find(name); at != std::string_view::npos;
       at = text.find(name, at + 1)) {
    const std::size_t after = at + name.size();
    if ((at == 0 || !name_char(text[at - 1])) && (after == text.size() || !name_char(text[after])))
      return true;
  }
  return false;
}

// The names that `assignments` give which the design's file neither defines nor mentions.
std::vector<std::string> idle_assignments(Circuit& circuit, std::string_view assignments,
                                          std::string_view source) {
  std::vector<std::string> idle;
  const SymbolTable table = circuit_symbols(circuit);
  for (std::string& name : assigned_names(assignments)) {
    if (!symtab_find(table, name.c_str()).found && !mentions(source, name)) {
      idle.push_back(std::move(name));
    }
  }
  return idle;
}

// Warns of each idle assignment that no setting reads, naming the referenced design that
// defines it where one does.
void warn_idle_assignments(const Circuit& circuit, const std::vector<std::string>& idle) {
  for (const std::string& name : idle) {
    const char* owner = nullptr;
    for (int n = 1; n <= circuit.component_count && !owner; ++n) {
      const Component* c = circuit_component(&circuit, n);
      if (!c || c->type != kCircuitReference || !c->reference.loaded) continue;
      if (symtab_find(circuit_symbols(*c->reference.loaded), name.c_str()).found) {
        owner = c->reference.indfile;
      }
    }
    if (owner) {
      show_message(kAssignmentInReference, name.c_str(), owner);
    } else if (!is_setting_name(name)) {
      show_message(kAssignmentUnused, name.c_str());
    }
  }
}

// Reads the design file `name` (or, when given, `text` under that name) as circuit_read does,
// then applies `assignments`; with `flatten` false as circuit_read_unflattened. Without `text`,
// `file_text` (when given) receives the file's text, from which the design is made.
Circuit* read_design(std::string name, std::string* text, std::string_view assignments,
                     bool flatten, std::string* file_text = nullptr) {
  CircuitPtr circuit;
  EvaluationPlan plan;
  // The text of a design given in memory is consumed by the read: kept for the check below.
  const std::string given = text && !assignments.empty() ? *text : std::string();
  {
    // Only the file itself is read here; what follows is done once the assignments apply.
    struct ReadOnly {
      int saved = std::exchange(reader_state().read_only, 1);
      ~ReadOnly() { reader_state().read_only = saved; }
    } read_only;
    if (text) {
      circuit.reset(circuit_create());
      if (circuit && !load(circuit.get(), name.c_str(), text, &plan)) circuit.reset();
    } else if (file_text) {
      // The file is read once, and the design made from the very text the caller keeps.
      circuit.reset(circuit_create());
      std::string copy;
      const bool read = run_trapped(
          [&] {
            try {
              *file_text = read_design_file(name.c_str());
              copy = *file_text;
              return true;
            } catch (const std::bad_alloc&) {
              fail_out_of_memory();
            }
          },
          false);
      if (!circuit || !read || !load(circuit.get(), name.c_str(), &copy, &plan, true))
        circuit.reset();
    } else {
      circuit.reset(read_file(name.c_str(), &plan));
    }
  }
  const std::string_view file = file_name_part(name.c_str());
  if (!text && (file == "beam.$$$" || file == "keltra.tmp")) std::remove(name.c_str());
  if (!circuit) return nullptr;
  // Before references are read, the last design text read is this file's.
  const std::vector<std::string> idle =
      assignments.empty() ? std::vector<std::string>()
                          : idle_assignments(*circuit, assignments, text ? given : spare_text());

  if (!apply_command_line(circuit.get(), assignments)) return nullptr;
  apply_data_path(*circuit);
  // The assignments change symbols only: the plan of the file still holds.
  {
    const ReferencingFile referencing(name.c_str());
    if (!circuit_resolve_layout(circuit.get(), &plan)) return nullptr;
  }
  warn_idle_assignments(*circuit, idle);
  if (!build_polygon_outlines(*circuit)) return nullptr;
  if (!flatten || !circuit_has_references(*circuit)) return circuit.release();

  CircuitPtr flat(circuit_flatten(*circuit));
  if (!flat) return nullptr;
  circuit.reset();
  // The flat copy owns the user tapers from now on: it becomes the layout circuit.
  const int built = run_trapped(
      [&flat] {
        set_layout_circuit(flat.get());
        build_user_function_data(*flat);
        return 1;
      },
      0);
  if (!built) return nullptr;
  return flat.release();
}

// circuit_read, and with `flatten` false circuit_read_unflattened.
Circuit* read_command_line(const char* command_line, bool flatten) {
  std::string_view rest(command_line ? command_line : "");
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  const std::size_t blank = rest.find(' ');
  std::string name(rest.substr(0, blank));
  const std::string_view assignments =
      blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  if (!name.empty() && name.find('.') == std::string::npos) name += ".ind";
  return read_design(std::move(name), nullptr, assignments, flatten);
}

}  // namespace

Circuit* circuit_read(const char* command_line) { return read_command_line(command_line, true); }

Circuit* circuit_read_unflattened(const char* command_line) {
  return read_command_line(command_line, false);
}

Circuit* circuit_read_source(const char* name, const std::string* text,
                             std::string_view assignments, bool flatten, std::string* file_text) {
  std::string copy;
  if (text) copy = *text;
  return read_design(name ? name : "", text ? &copy : nullptr, assignments, flatten, file_text);
}

}  // namespace dibx
