// Minimal evaluator: numbers, predefined constants and symbol references. The full grammar
// replaces it.
#include "symbols/evaluator.h"

#include <cstring>

#include "runtime/numbers.h"
#include "runtime/text.h"
#include "symbols/predefined.h"

namespace dibx {
namespace {

struct EvalState {
  int error = 0;
  int depth = 0;
};
EvalState& state() {
  static EvalState s;
  return s;
}

double resolve(std::int32_t count, const SymbolEntry* entries, const char* text, int depth) {
  char token[96];
  if (!copy_field(token, text)) return state().error = kEvalSyntax, 0.0;
  // Leading blanks are skipped; anything after the token is left over.
  const char* start = token;
  while (*start == ' ') ++start;
  char* word = const_cast<char*>(start);
  char* end = word + std::strlen(word);
  while (end > word && end[-1] == ' ') *--end = '\0';
  if (std::strchr(word, ' ')) return state().error = kEvalSyntax, 0.0;
  double number = 0.0;
  if (parse_decimal(word, number)) return number;
  double constant = 0.0;
  if (predef_lookup(word, &constant)) return constant;
  SymbolTable table{&count, const_cast<SymbolEntry*>(entries)};
  const FindResult where = symtab_find(table, word);
  if (!where.found) return state().error = kEvalSyntax, 0.0;
  const SymbolEntry& row = entries[where.index];
  if (row.text[0] == '\0') return row.value;
  if (depth >= 200) return state().error = kEvalTooDeep, 0.0;
  return resolve(count, entries, row.text, depth + 1);
}

}  // namespace

double eval_expression(std::int32_t count, const SymbolEntry* entries, const char* text) {
  state().error = kEvalOk;
  const double v = resolve(count, entries, text ? text : "", 0);
  return state().error ? 0.0 : v;
}

int eval_error() noexcept { return state().error; }

}  // namespace dibx
