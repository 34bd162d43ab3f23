/*
 * Checks NAME=VALUE arguments and stores them as symbols of a design.
 */
#include "tools/design_args.h"

#include <string_view>

#include "runtime/numbers.h"
#include "symbols/symtab.h"

namespace dibx::cli {

bool is_assignment(const std::string& arg) {
  const std::size_t eq = arg.find('=');
  // The name must not be empty and a leading '-' marks an option: `w=2` qualifies, `=2` and `-w=2`
  // do not.
  return eq != std::string::npos && eq > 0 && arg[0] != '-';
}

bool check_assignment(const std::string& assignment, std::string& error) {
  if (!is_assignment(assignment)) {
    error = "not a NAME=VALUE assignment: " + assignment;
    return false;
  }
  // The first '=' separates, so `a=b=c` gives the name a and the value `b=c`. The value may be
  // empty here.
  const std::size_t eq = assignment.find('=');
  const std::string name = assignment.substr(0, eq);
  const std::string_view value = std::string_view(assignment).substr(eq + 1);
  if (const char* problem = symbol_name_problem(name)) {
    error = "invalid symbol name \"" + name + "\": " + problem;
    return false;
  }
  double number = 0.0;
  // problem is null in two cases: the value is a number, or it is a text that symbol_text_problem
  // accepts.
  if (const char* problem = parse_decimal(value, number) ? nullptr : symbol_text_problem(value)) {
    error = "invalid value for symbol " + name + ": " + problem;
    return false;
  }
  return true;
}

bool assign_symbol(Circuit& design, const std::string& assignment, std::string& error) {
  // Also guarantees that the '=' looked up next exists.
  if (!check_assignment(assignment, error)) return false;
  const std::size_t eq = assignment.find('=');
  const std::string name = assignment.substr(0, eq);
  const std::string value = assignment.substr(eq + 1);
  double number = 0.0;
  // Uses the same number test as check_assignment, so what is stored as a text has passed the text
  // check.
  const bool stored = parse_decimal(value, number)
                          ? symtab_set_value(circuit_symbols(design), name.c_str(), number)
                          : symtab_set_text(circuit_symbols(design), name.c_str(), value.c_str());
  if (!stored) error = "cannot store symbol " + name;
  return stored;
}

}  // namespace dibx::cli
