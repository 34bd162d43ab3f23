/*
 * Keeps one current design for the whole program and routes the sym_ calls, text evaluation and
 * "$name" expansion to its symbol table. set_current_design comes first; until then, or after a
 * null, the table has null pointers. The table is looked up afresh on each call, so a change of
 * design takes effect at once.
 */
#include "symbols/design_handle.h"

#include <cstring>

#include "runtime/text.h"
#include "symbols/evaluator.h"

namespace dibx {
namespace {

struct HandleState {
  Circuit* current = nullptr;
  char expanded[sizeof(SymbolEntry::text)] = {};
};
// A function-local static is built on first use, so calls made during static initialization find
// it ready.
HandleState& state() {
  static HandleState s;
  return s;
}

SymbolTable current_table() noexcept { return design_symbols(state().current); }

}  // namespace

// Reaches the symbols by byte offset into the design. `count` points into the design itself, so
// changes through it are seen there, whereas `entries` is a copy of the stored pointer and goes
// stale if the design's own pointer changes.
SymbolTable design_symbols(Circuit* design) noexcept {
  if (!design) return {nullptr, nullptr};
  auto* base = reinterpret_cast<unsigned char*>(design);
  auto* count = reinterpret_cast<std::int32_t*>(base + kDesignSymbolCountOffset);
  SymbolEntry* entries = nullptr;
  std::memcpy(&entries, base + kDesignSymbolsOffset, sizeof entries);
  return {count, entries};
}

// Only the pointer is kept, so the design must outlive its time as the current one.
void set_current_design(Circuit* design) noexcept { state().current = design; }
Circuit* current_design() noexcept { return state().current; }

double sym_get_double(const char* name, double fallback) {
  return symtab_get_value_or(current_table(), name, fallback);
}
int sym_get_int(const char* name, int fallback) {
  return symtab_get_int_or(current_table(), name, fallback);
}
// The prompt text is ignored and nobody is asked; the fallback answers for a missing symbol.
double sym_get_double_prompt(const char*, const char* name, double fallback) {
  return sym_get_double(name, fallback);
}
int sym_get_int_prompt(const char*, const char* name, int fallback) {
  return sym_get_int(name, fallback);
}
char* sym_get_text(const char* name, const char* fallback_text, char* out) {
  return symtab_text_or_default(current_table(), name, fallback_text, out);
}
bool sym_set_double(const char* name, double value) {
  const SymbolTable t = current_table();
  // A null count means no current design, and the assignment is refused before the table is
  // touched.
  return t.count && symbol_assignment_valid(text_or_empty(name), {}) &&
         symtab_set_value(t, name, value);
}
bool sym_set_int(const char* name, int value) { return sym_set_double(name, value); }
bool sym_set_text(const char* name, const char* text) {
  const SymbolTable t = current_table();
  return t.count && symbol_assignment_valid(text_or_empty(name), text_or_empty(text)) &&
         symtab_set_text(t, name, text);
}
int sym_delete(const char* name) { return symtab_delete(current_table(), name); }
bool sym_exists(const char* name) { return symtab_get_record(current_table(), name).found; }

double eval_text(const char* text) {
  const SymbolTable t = current_table();
  return eval_expression(symtab_count(t), t.entries, text);
}

// Text that is null, lacks the leading '$' or names no symbol comes back as the same pointer.
// Otherwise "$W" yields the text of W, expanded one level only, in a shared buffer that the next
// successful expansion overwrites.
const char* expand_symbol_ref(const char* text, const SymbolTable* table) {
  if (!text || text[0] != '$') return text;
  const SymbolTable t = (table && table->count) ? *table : current_table();
  const FindResult where = symtab_find(t, text + 1);
  if (!where.found) return text;
  HandleState& s = state();
  copy_field(s.expanded, field_view(t.entries[where.index].text));
  return s.expanded;
}

}  // namespace dibx
