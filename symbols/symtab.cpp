#include "symbols/symtab.h"

#include <algorithm>
#include <bit>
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

// The first 8 bytes of a name as a number that orders as the names do; a shorter name is
// padded with zero bytes (which no name holds).
std::uint64_t name_prefix(const char* name) noexcept {
  std::uint64_t prefix = 0;
  for (int i = 0; i < 8; ++i) {
    prefix <<= 8;
    if (*name != '\0') prefix |= static_cast<unsigned char>(*name++);
  }
  return prefix;
}

std::uint64_t low_bits(int count) noexcept {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// How a batch sorts its rows. Each row gets a 64-bit key: the bits in which the name
// prefixes of the rows differ (as many of the leading ones as fit), above the row number.
// Keys sort by those bits with stable radix passes, then runs of equal bits by whole names,
// so rows of one name keep their order.
struct KeyLayout {
  int row_bits;   // bits of the row number, at the bottom of a key
  int shift;      // the lowest prefix bit kept
  int width;      // prefix bits kept, above the row number
  int max_digit;  // bits a radix pass sorts by at most

  explicit KeyLayout(int rows) noexcept
      : row_bits(static_cast<int>(std::bit_width(static_cast<unsigned>(rows - 1)))),
        shift(0),
        width(0),
        // Counters of a pass about as many as the rows, within limits.
        max_digit(std::clamp(row_bits, 8, 12)) {}

  // Keeps the bits set in `varying`, the bits in which some prefixes differ.
  void keep(std::uint64_t varying) noexcept {
    if (varying == 0) return;
    const int low = std::countr_zero(varying);
    const int high = 64 - std::countl_zero(varying);
    shift = std::max(low, high - (64 - row_bits));
    width = high - shift;
  }
  std::uint64_t key(std::uint64_t prefix, int row) const noexcept {
    return ((prefix >> shift) & low_bits(width)) << row_bits | static_cast<std::uint64_t>(row);
  }
  int row(std::uint64_t key) const noexcept { return static_cast<int>(key & low_bits(row_bits)); }
  std::uint64_t bits(std::uint64_t key) const noexcept { return key >> row_bits; }
};

// Sorts keys by their bits above the row number, keys of equal bits in row order. A long batch is
// sorted with a stable radix pass per digit, least significant first, each scattering the keys into
// a spare buffer; a digit that every key shares takes no pass. A short batch, or one without memory
// for the passes, is sorted in place by comparisons: a key ends in its row number, so plain order
// is that order.
void sort_keys(const KeyLayout& layout, std::unique_ptr<std::uint64_t[]>& keys, int n) {
  constexpr int kRadixFrom = 256;
  const int passes = (layout.width + layout.max_digit - 1) / layout.max_digit;
  if (passes == 0) return;  // the keys are the row numbers, in order
  if (n < kRadixFrom) {
    std::sort(keys.get(), keys.get() + n);
    return;
  }
  const int digit = (layout.width + passes - 1) / passes;
  const std::size_t buckets = std::size_t{1} << digit;
  std::unique_ptr<std::uint64_t[]> spare(new (std::nothrow)
                                             std::uint64_t[static_cast<std::size_t>(n)]);
  std::unique_ptr<std::uint32_t[]> counts(new (std::nothrow) std::uint32_t[passes * buckets]());
  if (!spare || !counts) {
    std::sort(keys.get(), keys.get() + n);
    return;
  }
  const std::uint64_t mask = buckets - 1;
  for (int i = 0; i < n; ++i) {
    const std::uint64_t bits = layout.bits(keys[i]);
    for (int p = 0; p < passes; ++p) ++counts[p * buckets + ((bits >> (p * digit)) & mask)];
  }
  for (int p = 0; p < passes; ++p) {
    std::uint32_t* at = &counts[p * buckets];
    const int shift = layout.row_bits + p * digit;
    if (at[(keys[0] >> shift) & mask] == static_cast<std::uint32_t>(n)) continue;
    std::uint32_t sum = 0;
    for (std::size_t v = 0; v < buckets; ++v) {
      const std::uint32_t c = at[v];
      at[v] = sum;
      sum += c;
    }
    const std::uint64_t* from = keys.get();
    std::uint64_t* to = spare.get();
    for (int i = 0; i < n; ++i) to[at[(from[i] >> shift) & mask]++] = from[i];
    keys.swap(spare);
  }
}

// Orders each run of keys with equal prefix bits by whole names; rows of one name keep their
// order.
void sort_runs_by_name(const KeyLayout& layout, const SymbolEntry* rows, std::uint64_t* keys,
                       int n) {
  for (int first = 0; first < n;) {
    int end = first + 1;
    while (end < n && layout.bits(keys[end]) == layout.bits(keys[first])) ++end;
    if (end - first > 1) {
      std::sort(keys + first, keys + end, [&](std::uint64_t a, std::uint64_t b) {
        const int c = compare_names(rows[layout.row(a)].name, rows[layout.row(b)].name);
        return c != 0 ? c < 0 : a < b;
      });
    }
    first = end;
  }
}

void prefetch_row(const SymbolEntry* row) noexcept {
  const char* p = reinterpret_cast<const char*>(row);
  __builtin_prefetch(p);
  __builtin_prefetch(p + 64);
  __builtin_prefetch(p + sizeof(SymbolEntry) - 1);
}

// Moves the row of keys[i] to place i for every i, along the cycles of the permutation so
// that each row moves once; a place done is marked by giving its key its own row number.
// The place a cycle reads from next is known ahead, so its row is fetched a few steps early.
void permute_rows(const KeyLayout& layout, SymbolEntry* rows, std::uint64_t* keys, int n) noexcept {
  constexpr int kAhead = 6;
  const std::uint64_t row_mask = low_bits(layout.row_bits);
  for (int i = 0; i < n; ++i) {
    if (layout.row(keys[i]) == i) continue;
    int ahead = i;
    bool more = true;
    const auto step_ahead = [&] {
      if (!more) return;
      ahead = layout.row(keys[ahead]);
      more = ahead != i;
      if (more) prefetch_row(&rows[ahead]);
    };
    for (int s = 0; s < kAhead; ++s) step_ahead();
    const SymbolEntry first = rows[i];
    int at = i;
    for (;;) {
      const int from = layout.row(keys[at]);
      keys[at] = (keys[at] & ~row_mask) | static_cast<std::uint64_t>(at);
      if (from == i) {
        rows[at] = first;
        break;
      }
      step_ahead();
      rows[at] = rows[from];
      at = from;
    }
  }
}

// Joins rows base..total-1 of a table to its first `base` rows one by one, as a batch does
// without memory to sort with: a pending row is copied out before the rows in front of it can
// grow over its place.
void insert_one_by_one(SymbolTable table, int base, int total) {
  SymbolEntry* rows = table.entries;
  *table.count = base;
  for (int i = base; i < total; ++i) {
    const SymbolEntry row = rows[i];
    const int at = find_or_insert(table, row.name);
    rows[at].value = row.value;
    std::memcpy(rows[at].text, row.text, sizeof row.text);
  }
  for (int i = *table.count; i < total; ++i) std::memset(&rows[i], 0, sizeof rows[i]);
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
  std::unique_ptr<std::uint64_t[]> keys(new (std::nothrow)
                                            std::uint64_t[static_cast<std::size_t>(total)]);
  if (!keys) {
    insert_one_by_one(table_, base, total);
    return;
  }
  KeyLayout layout(total);
  const std::uint64_t first = name_prefix(rows[0].name);
  std::uint64_t varying = 0;
  for (int i = 0; i < total; ++i) {
    if (i + 16 < total) __builtin_prefetch(rows[i + 16].name);
    keys[i] = name_prefix(rows[i].name);
    varying |= keys[i] ^ first;
  }
  layout.keep(varying);
  for (int i = 0; i < total; ++i) keys[i] = layout.key(keys[i], i);
  sort_keys(layout, keys, total);
  sort_runs_by_name(layout, rows, keys.get(), total);
  permute_rows(layout, rows, keys.get(), total);
  // Of the rows of one name the last one set wins (rows already in the table come first,
  // and equal names keep their order).
  int count = 0;
  for (int i = 0; i < total; ++i) {
    if (i + 1 < total && layout.bits(keys[i]) == layout.bits(keys[i + 1]) &&
        compare_names(rows[i].name, rows[i + 1].name) == 0) {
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
