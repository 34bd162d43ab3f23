/*
 * Turns NAME=VALUE text from a command line or a symbol file into symbols of a circuit. Both
 * readers split at the first equal sign and hand the halves to assign, which takes off quotes,
 * tells numbers from other text and stores the result. Assignments are stored one by one as they
 * are met, so those before a failing one stay in the table.
 */
#include "design/symbol_assignments.h"

#include <algorithm>
#include <string>

#include "design/line_reader.h"
#include "runtime/error.h"
#include "runtime/files.h"
#include "runtime/numbers.h"
#include "runtime/strings.h"
#include "runtime/text.h"

namespace dibx {
namespace {

// Stores one assignment: an optional quote before the name must close the value; a number
// is stored as a number, anything else as a text. A name or text that a design could not
// hold is reported (never cut); false after a report.
[[nodiscard]] bool assign(Circuit* circuit, std::string_view name, std::string_view value) {
  // An assignment quoted as a whole, such as "a=5", has been split inside its quotes, so the
  // opening quote sits on the name and the closing one on the value.
  if (!name.empty() && (name.front() == '"' || name.front() == '\'')) {
    const char quote = name.front();
    name.remove_prefix(1);
    if (!value.empty() && value.back() == quote) {
      value.remove_suffix(1);
    } else {
      raise_error("Incorrect syntax in assignment, mismatched quotes");  // goes on untrapped
    }
  }
  char number[kMaxLineLength + 1];
  double v = 0.0;
  // The order matters: number holds the value only once copy_field has succeeded. So 2.5 is stored
  // as a number, while 2*a goes in as text.
  const bool numeric = copy_field(number, value) && is_number(number) && parse_decimal(number, v);
  if (!symbol_assignment_valid(name, numeric ? std::string_view() : value)) return false;
  const std::string name_text(name);
  const SymbolTable table = circuit_symbols(*circuit);
  return numeric ? symtab_set_value(table, name_text.c_str(), v)
                 : symtab_set_text(table, name_text.c_str(), std::string(value).c_str());
}

}  // namespace

bool apply_command_line(Circuit* circuit, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', pos);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    pos = end;
    // A symbol file is applied at its place among the words: in a=1 @f a=2 the last word is stored
    // after whatever f assigns to a.
    if (word.front() == '@') {
      const std::string file(word.substr(1));
      if (!read_symbol_file(circuit, file.c_str())) return false;
      continue;
    }
    const std::size_t eq = word.find('=');
    if (eq == std::string_view::npos) {
      const std::string shown(word);
      raise_error("Incorrect syntax in assignment %s, equal sign not found", shown.c_str());
      return false;
    }
    if (!assign(circuit, word.substr(0, eq), word.substr(eq + 1))) return false;
  }
  return true;
}

std::vector<std::string> assigned_names(std::string_view text) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', pos);
    if (start == std::string_view::npos) break;
    // With no blank left, find gives npos, the largest value, and min turns it into the end of the
    // text.
    const std::size_t end = std::min(text.find(' ', start), text.size());
    std::string_view word = text.substr(start, end - start);
    pos = end;
    const std::size_t eq = word.find('=');
    if (word.front() == '@' || eq == std::string_view::npos) continue;
    word = word.substr(0, eq);
    // Takes off the same opening quote as assign, so the names agree with those stored.
    if (!word.empty() && (word.front() == '"' || word.front() == '\'')) word.remove_prefix(1);
    names.emplace_back(word);
  }
  return names;
}

int read_symbol_file(Circuit* circuit, const char* name) {
  std::string text;
  const InputStatus input = data_read(name, kSymbolFileCap, text);
  if (input.kind == InputStatus::kCannotOpen) {
    raise_error("can't open symbol file %s.", name);
    return 0;
  }
  if (!input.ok()) {
    raise_error("can't read symbol file %s: %s.", name, input.reason().c_str());
    return 0;
  }
  // Lines are taken as a line buffer of kMaxLineLength characters reads them: a longer line
  // comes in pieces, and a zero byte ends the text of its piece.
  std::string_view rest = text;
  while (!rest.empty()) {
    // A piece ends at a newline within the limit, else at the limit. The newline is counted in the
    // length, so an empty line still removes one character and the loop moves on.
    std::size_t length = std::min(rest.size(), kMaxLineLength);
    const std::size_t eol = rest.substr(0, length).find('\n');
    if (eol != std::string_view::npos) length = eol + 1;
    std::string_view line = rest.substr(0, length);
    rest.remove_prefix(length);
    line = line.substr(0, line.find('\0'));
    // Newline first, then carriage return: the other order would leave the return of a CRLF ending
    // in the value.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) continue;
    line.remove_prefix(start);
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      const std::string shown(line);
      raise_error("Incorrect syntax in assignment %s, equal sign not found", shown.c_str());
      return 0;
    }
    // The name stops at the first blank or at the equal sign, whichever is nearer: WIDTH = 3 gives
    // WIDTH and 3.
    const std::string_view name_part = line.substr(0, std::min(eq, line.find(' ')));
    std::string_view value = line.substr(eq + 1);
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    if (!assign(circuit, name_part, value)) return 0;
  }
  return 1;
}

}  // namespace dibx
