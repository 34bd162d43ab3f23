#include "tools/design_args.h"

#include "runtime/numbers.h"
#include "symbols/symtab.h"

namespace dibx::cli {

bool is_assignment(const std::string& arg) {
  const std::size_t eq = arg.find('=');
  return eq != std::string::npos && eq > 0 && arg[0] != '-';
}

bool assign_symbol(Circuit& design, const std::string& assignment, std::string& error) {
  if (!is_assignment(assignment)) {
    error = "not a NAME=VALUE assignment: " + assignment;
    return false;
  }
  const std::size_t eq = assignment.find('=');
  const std::string name = assignment.substr(0, eq);
  const std::string value = assignment.substr(eq + 1);
  if (name.size() >= sizeof(SymbolEntry::name)) {
    error = "symbol name longer than 31 characters: " + name;
    return false;
  }
  if (value.size() >= sizeof(SymbolEntry::text)) {
    error = "symbol value longer than 79 characters: " + name;
    return false;
  }
  double number = 0.0;
  const bool stored = parse_decimal(value, number)
                          ? symtab_set_value(circuit_symbols(design), name.c_str(), number)
                          : symtab_set_text(circuit_symbols(design), name.c_str(), value.c_str());
  if (!stored) error = "cannot store symbol " + name;
  return stored;
}

}  // namespace dibx::cli
