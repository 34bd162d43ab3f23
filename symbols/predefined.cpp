/*
 * Maps the predefined constant names to their values. The first lookup fills one sorted,
 * hash-indexed table from the general constants and the enumerated code families, and later
 * lookups only read it. The reverse direction, from a taper or profile code to its name, goes
 * through code_name and does not touch that table.
 */
#include "symbols/predefined.h"

#include <cstdio>
#include <iterator>
#include <numbers>

#include "runtime/error.h"
#include "runtime/markers.h"
#include "symbols/codes.h"
#include "symbols/name_index.h"
#include "symbols/symtab.h"

namespace dibx {
namespace {

// The general constants; the enumerated codes follow from symbols/codes.h.
struct Constant {
  const char* name;
  double value;
};
constexpr Constant kGeneral[] = {
    {"autoheight", kNotGiven},
    {"default", kNotGiven},
    {"inf", kUnbounded},
    {"transparent", kNotGiven},
    {"c", kSpeedOfLight},
    {"e", 2.718281828459045},
    {"pi", std::numbers::pi},
    {"true", 1},
    {"false", 0},
    {"yes", 1},
    {"no", 0},
};
static_assert(std::size(kGeneral) == kGeneralConstantCount);

struct PredefState {
  bool built = false;
  IndexedTable table;
  char taper_buffer[32] = {};
  char profile_buffer[32] = {};
};
PredefState& state() {
  static PredefState s;
  return s;
}

// Listed codes go in under their own names. A family with a user prefix also gets numbered names
// that count from 1 while the values count from user_first: with user_first 10, prefix1 is 10 and
// prefix2 is 11.
void insert_constants(SymbolTable t) {
  for (const Constant& c : kGeneral) symtab_set_value(t, c.name, c.value);
  char name[sizeof(SymbolEntry::name)];
  for (const EnumFamily* f : enum_families()) {
    for (int i = 0; i < f->count; ++i) {
      if (f->codes[i].role != CodeRole::kUnlisted)
        symtab_set_value(t, f->codes[i].name, f->codes[i].value);
    }
    if (!f->user_prefix) continue;
    for (int i = 0; i < kPredefinedUserRun; ++i) {
      std::snprintf(name, sizeof name, "%s%d", f->user_prefix, i + 1);
      symtab_set_value(t, name, f->user_first + i);
    }
  }
}

// The table, built on first use with max_symbols() rows.
const IndexedTable& table() {
  PredefState& s = state();
  if (!s.built) {
    // Set first, so a failed build is reported once and not repeated; lookups after it find
    // nothing.
    s.built = true;
    if (!s.table.build(static_cast<std::size_t>(max_symbols()), insert_constants))
      raise_error("insufficient memory for predefined symbol table");
  }
  return s.table;
}

}  // namespace

// Writes out only when the name is found.
bool predef_find(const NameKey& name, double& out) {
  const SymbolEntry* e = table().find(name);
  if (!e) return false;
  out = e->value;
  return true;
}

// A null name counts as not found. A miss stores 0.0, which is also the value of "false" and "no",
// so only the return value tells them apart.
int predef_lookup(const char* name, double* out_value) {
  double value = 0.0;
  const bool found = name && predef_find(std::string_view(name), value);
  if (out_value) *out_value = found ? value : 0.0;
  return found ? 1 : 0;
}

int is_predefined(const char* name) { return predef_lookup(name, nullptr); }

// Adding 0.5 before truncating rounds a non-negative value to the nearest integer: pi gives 3. An
// unknown name gives 0.
int predef_int(const char* name) {
  double value = 0.0;
  return predef_lookup(name, &value) ? trunc_int(value + 0.5) : 0;
}

int predef_count() { return table().count(); }

// A code without a name yields an empty string, so callers never receive null.
const char* taper_name(int code) {
  const char* name = code_name(kTaperNames, code, state().taper_buffer);
  return name ? name : "";
}

const char* profile_name(int code) {
  const char* name = code_name(kProfileNames, code, state().profile_buffer);
  return name ? name : "";
}

}  // namespace dibx
