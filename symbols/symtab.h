// Symbol tables: sorted arrays of named numbers and expression texts.
//
// A table is a count and an entry array allocated once with max_symbols() rows; rows
// 0..count-1 are used and kept sorted by name (byte order, case-sensitive), without
// duplicates. A design record begins with exactly these two fields, so a host that fills only
// them can hand its design to the plug-in.
#pragma once

#include <cstdint>
#include <string_view>

#include "symbols/symbol_record.h"

namespace dibx {

// Capacity of every symbol table (setting MAX_SYMBOLS, default 3000).
int max_symbols() noexcept;
void set_max_symbols(int capacity) noexcept;

// Allocates a zero-filled entry array of max_symbols() rows (release with symtab_free_entries).
SymbolEntry* symtab_alloc_entries();
void symtab_free_entries(SymbolEntry* entries) noexcept;

struct FindResult {
  bool found;
  int index;  // the row, or where the name would be inserted
};
FindResult symtab_find(SymbolTable table, const char* name) noexcept;

// Why `name` cannot name a design symbol, or null when it can: a name has 1 to 31
// characters, begins with an ASCII letter and holds only printable ASCII characters other
// than "=" and "#" (so a design written with it reads back with the same name). Tables
// private to the library may hold other names ("$id").
const char* symbol_name_problem(std::string_view name) noexcept;
// Why `text` cannot be a symbol's text, or null when it can: at most 79 characters, no
// control characters and no "#" (which a design file would read as a comment).
const char* symbol_text_problem(std::string_view text) noexcept;

// Reports "Invalid symbol name \"%s\": <problem>." or "Invalid value for symbol %s: <problem>."
// through raise_error and returns false when `name` and `text` cannot be stored as a design
// symbol; null texts count as empty.
[[nodiscard]] bool symbol_assignment_valid(std::string_view name, std::string_view text);

// Setters insert missing names; a full table reports "Symbol table full, cannot insert %s"
// and is left unchanged. They return false when nothing was stored.
bool symtab_set_value(SymbolTable table, const char* name, double value);
bool symtab_set_text(SymbolTable table, const char* name, const char* text);
bool symtab_set_record(SymbolTable table, const char* name, const SymbolRecord& record);

// Stores a run of assignments into a table as symtab_set_record would one after another (a
// later assignment to a name replaces the earlier one; a new name that does not fit reports
// "Symbol table full, cannot insert %s"), but appends them after the table's rows and sorts
// once when the run ends instead of moving every later row on each insertion. The rows join
// the table at finish(), which the destructor calls too. Nothing else may change the table
// while a batch is open.
class SymbolBatch {
 public:
  explicit SymbolBatch(SymbolTable table) noexcept : table_(table) {}
  ~SymbolBatch() { finish(); }
  SymbolBatch(const SymbolBatch&) = delete;
  SymbolBatch& operator=(const SymbolBatch&) = delete;

  // False when nothing was stored (the table is full).
  bool add(const char* name, const SymbolRecord& record);
  void finish() noexcept;

 private:
  SymbolTable table_;
  int pending_ = 0;  // rows appended after the table's count
};

struct LookupResult {
  bool ok;
  double value;
};
// Tolerant evaluation: a plain number, a predefined constant name, or an evaluated
// expression. Never reports.
LookupResult symtab_lookup(SymbolTable table, const char* name);
// Strict evaluation: reports "Symbol %s referenced but not defined" or
// "Syntax error evaluating symbol %s" and then returns 0.0 when no trap is armed.
double symtab_get_value(SymbolTable table, const char* name);
double symtab_get_value_or(SymbolTable table, const char* name, double fallback);
int symtab_get_int_or(SymbolTable table, const char* name, int fallback);
// Copies the entry's text into out[80]; a missing name is reported (out becomes empty).
void symtab_get_text(SymbolTable table, const char* name, char* out);

struct RecordResult {
  bool found;
  SymbolRecord record;
};
RecordResult symtab_get_record(SymbolTable table, const char* name) noexcept;
SymbolRecord symtab_get_record_or(SymbolTable table, const char* name, double fallback) noexcept;
SymbolRecord symtab_get_record_or_text(SymbolTable table, const char* name,
                                       const char* fallback_text) noexcept;
// 1 when the name exists (its text copied to out[80] when out is not null), else 0.
int symtab_has(SymbolTable table, const char* name, char* out) noexcept;
// The entry's text, or its value with "%.10lg" when the text is empty, or fallback_text when
// missing; written into out[80] and returned.
char* symtab_text_or_default(SymbolTable table, const char* name, const char* fallback_text,
                             char* out);
int symtab_delete(SymbolTable table, const char* name) noexcept;
int symtab_count(SymbolTable table) noexcept;
const SymbolEntry* symtab_entry(SymbolTable table, int i) noexcept;

// Rounds half away from zero: 2.5 -> 3, -2.5 -> -3, -0.4 -> 0. Values beyond the int range
// saturate; NaN gives 0.
int round_half_away(double value) noexcept;
// Truncates toward zero: 2.7 -> 2, -2.7 -> -2. Values beyond the int range saturate; NaN
// gives 0.
int trunc_int(double value) noexcept;

}  // namespace dibx
