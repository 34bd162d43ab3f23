/*
 * Carries symbols between API callers and a design: assignments go in as command-line words or
 * straight into the symbol table, and numbers come back from expressions and from the table. Both
 * ways in check each pair with storable() before using it. Evaluation hands back a plain double,
 * so eval_error() has to be read right after eval_text().
 */
#include "api/symbols.h"

#include "api/call.h"
#include "runtime/error.h"
#include "runtime/numbers.h"
#include "symbols/design_handle.h"
#include "symbols/evaluator.h"
#include "symbols/symtab.h"

namespace dataindexbx::detail {
namespace {

// The value of `value` as text: a number in its shortest exact form.
std::string value_text(const SymbolValue& value) {
  return value.is_number ? dibx::format_number(value.number, 17) : value.text;
}

// Reports (raise_error) a name or text a design cannot hold; false then.
bool storable(const std::string& name, const SymbolValue& value) {
  return dibx::symbol_assignment_valid(name, value.is_number ? std::string() : value.text);
}

}  // namespace

std::string assignment_words(const Assignments& symbols) {
  std::string words;
  for (const auto& [name, value] : symbols) {
    // Carries no message because storable() has already reported the reason.
    if (!storable(name, value)) throw CallFailed{};
    const std::string word = name + '=' + value_text(value);
    // Tests the finished word, so a blank in the name counts too. The value "2 * a" for w would
    // otherwise fall apart into the words "w=2", "*" and "a".
    if (word.find_first_of(" \t") != std::string::npos) {
      throw CallFailed{"assignments must not contain blanks: " + word};
    }
    if (!words.empty()) words += ' ';
    words += word;
  }
  return words;
}

void assign_symbols(dibx::Circuit& design, const Assignments& symbols) {
  const dibx::SymbolTable table = dibx::circuit_symbols(design);
  // Not all or nothing: when the third pair is refused, the first two stay in the table.
  for (const auto& [name, value] : symbols) {
    if (!storable(name, value)) throw CallFailed{};
    const bool stored = value.is_number
                            ? dibx::symtab_set_value(table, name.c_str(), value.number)
                            : dibx::symtab_set_text(table, name.c_str(), value.text.c_str());
    if (!stored) throw CallFailed{"cannot store symbol " + name};
  }
}

double evaluate_text(const std::string& expression) {
  const double value = dibx::eval_text(expression.c_str());
  if (dibx::eval_error() != dibx::kEvalOk) {
    dibx::fail_error("invalid expression: %s.", expression.c_str());
  }
  return value;
}

// eval_text() is given no table, so `design` must be the one the evaluator currently resolves
// names in.
std::map<std::string, double> symbol_values(dibx::Circuit& design) {
  std::map<std::string, double> values;
  const dibx::SymbolTable table = dibx::circuit_symbols(design);
  for (int i = 0; i < dibx::symtab_count(table); ++i) {
    const dibx::SymbolEntry* entry = dibx::symtab_entry(table, i);
    if (!entry) continue;
    // No text means a plain number, whose stored value is taken without evaluation.
    if (entry->text[0] == '\0') {
      values[entry->name] = entry->value;
      continue;
    }
    // A text that is no number (a file name, a string) is left out without a report.
    const dibx::SilentErrors silent;
    const bool ok = dibx::run_trapped(
        [&] {
          const double v = dibx::eval_text(entry->name);
          if (dibx::eval_error() != dibx::kEvalOk) return false;
          // Reached only after a successful evaluation, so a failing symbol gets no key at all.
          values[entry->name] = v;
          return true;
        },
        false);
    (void)ok;
  }
  return values;
}

}  // namespace dataindexbx::detail
