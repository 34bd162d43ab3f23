#include "symbols/symtab.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "runtime/error.h"
#include "runtime/numbers.h"
#include "runtime/text.h"
#include "symbols/evaluator.h"
#include "symbols/predefined.h"

namespace dibx {
namespace {

struct SymtabSettings {
  int max_symbols = 3000;
};
SymtabSettings& settings() {
  static SymtabSettings s;
  return s;
}

int compare_names(const char* a, const char* b) noexcept {
  // Byte order as unsigned characters; strcmp is defined that way.
  return std::strcmp(a, b);
}

// Finds or inserts `name`; returns the row, or -1 when the table is full.
int find_or_insert(SymbolTable table, const char* name) {
  const FindResult where = symtab_find(table, name);
  if (where.found) return where.index;
  if (*table.count >= max_symbols()) {
    raise_error("Symbol table full, cannot insert %s", name);
    return -1;
  }
  const int count = *table.count;
  std::memmove(&table.entries[where.index + 1], &table.entries[where.index],
               sizeof(SymbolEntry) * static_cast<std::size_t>(count - where.index));
  SymbolEntry& row = table.entries[where.index];
  std::memset(&row, 0, sizeof row);
  copy_field(row.name, name);
  *table.count = count + 1;
  return where.index;
}

// Where a row goes in a table: the first 8 bytes of its name in byte order, then the name.
struct SortKey {
  std::uint64_t prefix;
  int row;
};

std::uint64_t name_prefix(const char* name) noexcept {
  std::uint64_t key = 0;
  int i = 0;
  for (; i < 8 && name[i] != '\0'; ++i) key = key << 8 | static_cast<unsigned char>(name[i]);
  return key << (8 * (8 - i));
}

// The value of a row: its number, the constant its text names, or its evaluated text.
LookupResult row_value(SymbolTable table, const SymbolEntry& row) {
  if (row.text[0] == '\0') return {true, row.value};
  double constant = 0.0;
  if (predef_lookup(row.text, &constant)) return {true, constant};
  const double value = eval_expression(*table.count, table.entries, row.text);
  return {eval_error() == kEvalOk, value};
}

}  // namespace

int max_symbols() noexcept { return settings().max_symbols; }
void set_max_symbols(int capacity) noexcept {
  settings().max_symbols = capacity > 0 ? capacity : 1;
}

// Tables are large (max_symbols() rows) and mostly empty: zero pages come from the system as
// rows are used instead of being written up front.
SymbolEntry* symtab_alloc_entries() {
  return static_cast<SymbolEntry*>(
      std::calloc(static_cast<std::size_t>(max_symbols()), sizeof(SymbolEntry)));
}
void symtab_free_entries(SymbolEntry* entries) noexcept { std::free(entries); }

FindResult symtab_find(SymbolTable table, const char* name) noexcept {
  const int count = table.count ? *table.count : 0;
  if (count <= 0 || !table.entries || !name) return {false, 0};
  int lo = 0;
  int hi = count - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = compare_names(name, table.entries[mid].name);
    if (c == 0) return {true, mid};
    if (c < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return {false, lo};
}

const char* symbol_name_problem(std::string_view name) noexcept {
  if (name.empty()) return "a symbol name cannot be empty";
  if (name.size() >= sizeof(SymbolEntry::name)) return "a symbol name has at most 31 characters";
  const char first = name.front();
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')))
    return "a symbol name begins with a letter";
  for (const char c : name) {
    if (c <= ' ' || c > '~' || c == '=' || c == '#')
      return "a symbol name cannot hold blanks, control characters, \"=\" or \"#\"";
  }
  return nullptr;
}

const char* symbol_text_problem(std::string_view text) noexcept {
  if (text.size() >= sizeof(SymbolEntry::text)) return "a symbol value has at most 79 characters";
  for (const char c : text) {
    if ((c >= 0 && c < ' ') || c == 0x7f) return "a symbol value cannot hold control characters";
    if (c == '#') return "a symbol value cannot hold \"#\"";
  }
  return nullptr;
}

bool symbol_assignment_valid(std::string_view name, std::string_view text) {
  char shown[kMessageSize / 4];
  copy_field(shown, name);
  if (const char* problem = symbol_name_problem(name)) {
    raise_error("Invalid symbol name \"%s\": %s.", shown, problem);
    return false;
  }
  if (const char* problem = symbol_text_problem(text)) {
    raise_error("Invalid value for symbol %s: %s.", shown, problem);
    return false;
  }
  return true;
}

bool symtab_set_value(SymbolTable table, const char* name, double value) {
  const int row = find_or_insert(table, name);
  if (row < 0) return false;
  table.entries[row].value = value;
  table.entries[row].text[0] = '\0';
  return true;
}

bool symtab_set_text(SymbolTable table, const char* name, const char* text) {
  const int row = find_or_insert(table, name);
  if (row < 0) return false;
  copy_field(table.entries[row].text, text);
  table.entries[row].value = 0.0;
  return true;
}

bool symtab_set_record(SymbolTable table, const char* name, const SymbolRecord& record) {
  const int row = find_or_insert(table, name);
  if (row < 0) return false;
  table.entries[row].value = record.value;
  copy_field(table.entries[row].text, field_view(record.text));
  return true;
}

bool SymbolBatch::add(const char* name, const SymbolRecord& record) {
  const int row = *table_.count + pending_;
  if (row >= max_symbols()) {
    // Only a table without the names repeated in the run can tell what still fits.
    finish();
    return symtab_set_record(table_, name, record);
  }
  SymbolEntry& entry = table_.entries[row];
  std::memset(&entry, 0, sizeof entry);
  copy_field(entry.name, name);
  entry.value = record.value;
  copy_field(entry.text, field_view(record.text));
  ++pending_;
  return true;
}

void SymbolBatch::finish() noexcept {
  if (pending_ == 0) return;
  SymbolEntry* rows = table_.entries;
  const int base = *table_.count;
  const int total = base + pending_;
  pending_ = 0;
  int sorted = 1;
  while (sorted < total && compare_names(rows[sorted - 1].name, rows[sorted].name) < 0) ++sorted;
  if (sorted == total) {  // names that came in order need no sorting
    *table_.count = total;
    return;
  }
  std::unique_ptr<SortKey[]> keys(new (std::nothrow) SortKey[static_cast<std::size_t>(total)]);
  if (!keys) {
    // Without memory to sort with, the rows are inserted one by one in place: a pending row
    // is copied out before the rows in front of it can grow over its place.
    *table_.count = base;
    for (int i = base; i < total; ++i) {
      const SymbolEntry row = rows[i];
      const int at = find_or_insert(table_, row.name);
      rows[at].value = row.value;
      std::memcpy(rows[at].text, row.text, sizeof row.text);
    }
    for (int i = *table_.count; i < total; ++i) std::memset(&rows[i], 0, sizeof rows[i]);
    return;
  }
  for (int i = 0; i < total; ++i) keys[i] = {name_prefix(rows[i].name), i};
  std::sort(keys.get(), keys.get() + total, [rows](const SortKey& a, const SortKey& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const int c = compare_names(rows[a.row].name, rows[b.row].name);
    return c != 0 ? c < 0 : a.row < b.row;
  });
  // The rows move into sorted order along the cycles of the permutation, each row once; a
  // place done is marked by pointing its key at itself.
  for (int i = 0; i < total; ++i) {
    if (keys[i].row == i) continue;
    const SymbolEntry first = rows[i];
    int at = i;
    for (;;) {
      const int from = keys[at].row;
      keys[at].row = at;
      if (from == i) {
        rows[at] = first;
        break;
      }
      rows[at] = rows[from];
      at = from;
    }
  }
  // Of the rows of one name the last one set wins (rows already in the table come first,
  // and equal names keep their order).
  int count = 0;
  for (int i = 0; i < total; ++i) {
    if (i + 1 < total && keys[i + 1].prefix == keys[i].prefix &&
        compare_names(rows[i + 1].name, rows[i].name) == 0) {
      continue;
    }
    if (count != i) rows[count] = rows[i];
    ++count;
  }
  if (count < total) {
    std::memset(&rows[count], 0, sizeof(SymbolEntry) * static_cast<std::size_t>(total - count));
  }
  *table_.count = count;
}

LookupResult symtab_lookup(SymbolTable table, const char* name) {
  const FindResult where = symtab_find(table, name);
  if (!where.found) return {false, 0.0};
  return row_value(table, table.entries[where.index]);
}

double symtab_get_value(SymbolTable table, const char* name) {
  const FindResult where = symtab_find(table, name);
  if (!where.found) {
    raise_error("Symbol %s referenced but not defined", name);
    return 0.0;
  }
  const LookupResult r = row_value(table, table.entries[where.index]);
  if (!r.ok) {
    raise_error("Syntax error evaluating symbol %s", name);
    return 0.0;
  }
  return r.value;
}

double symtab_get_value_or(SymbolTable table, const char* name, double fallback) {
  const LookupResult r = symtab_lookup(table, name);
  return r.ok ? r.value : fallback;
}

int symtab_get_int_or(SymbolTable table, const char* name, int fallback) {
  const LookupResult r = symtab_lookup(table, name);
  return r.ok ? round_half_away(r.value) : fallback;
}

void symtab_get_text(SymbolTable table, const char* name, char* out) {
  const FindResult where = symtab_find(table, name);
  out[0] = '\0';
  if (!where.found) {
    raise_error("Symbol %s referenced but not defined", name);
    return;
  }
  copy_bounded(out, sizeof(SymbolEntry::text), field_view(table.entries[where.index].text));
}

RecordResult symtab_get_record(SymbolTable table, const char* name) noexcept {
  RecordResult r{};
  const FindResult where = symtab_find(table, name);
  if (!where.found) return r;
  r.found = true;
  r.record.value = table.entries[where.index].value;
  copy_field(r.record.text, field_view(table.entries[where.index].text));
  return r;
}

SymbolRecord symtab_get_record_or(SymbolTable table, const char* name, double fallback) noexcept {
  RecordResult r = symtab_get_record(table, name);
  if (!r.found) r.record.value = fallback;
  return r.record;
}

SymbolRecord symtab_get_record_or_text(SymbolTable table, const char* name,
                                       const char* fallback_text) noexcept {
  RecordResult r = symtab_get_record(table, name);
  if (!r.found) copy_field(r.record.text, fallback_text);
  return r.record;
}

int symtab_has(SymbolTable table, const char* name, char* out) noexcept {
  const FindResult where = symtab_find(table, name);
  if (out) {
    copy_bounded(out, sizeof(SymbolEntry::text),
                 where.found ? field_view(table.entries[where.index].text) : std::string_view());
  }
  return where.found ? 1 : 0;
}

char* symtab_text_or_default(SymbolTable table, const char* name, const char* fallback_text,
                             char* out) {
  constexpr std::size_t kSize = sizeof(SymbolEntry::text);
  const FindResult where = symtab_find(table, name);
  if (!where.found) {
    copy_bounded(out, kSize, fallback_text);
    return out;
  }
  const SymbolEntry& row = table.entries[where.index];
  if (row.text[0] != '\0') {
    copy_bounded(out, kSize, field_view(row.text));
  } else {
    format_number(out, kSize, row.value);
  }
  return out;
}

int symtab_delete(SymbolTable table, const char* name) noexcept {
  const FindResult where = symtab_find(table, name);
  if (!where.found) return 0;
  const int count = *table.count;
  std::memmove(&table.entries[where.index], &table.entries[where.index + 1],
               sizeof(SymbolEntry) * static_cast<std::size_t>(count - where.index - 1));
  std::memset(&table.entries[count - 1], 0, sizeof(SymbolEntry));
  *table.count = count - 1;
  return 1;
}

int symtab_count(SymbolTable table) noexcept { return table.count ? *table.count : 0; }

const SymbolEntry* symtab_entry(SymbolTable table, int i) noexcept {
  if (i < 0 || i >= symtab_count(table) || !table.entries) return nullptr;
  return &table.entries[i];
}

int round_half_away(double value) noexcept {
  if (std::isnan(value)) return 0;
  return trunc_int(value >= 0 ? value + 0.5 : -std::trunc(0.5 - value));
}

int trunc_int(double value) noexcept {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(value);
}

}  // namespace dibx
