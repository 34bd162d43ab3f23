/*
 * Drives a command's parsing, its refusal messages and its help from one table of option rows.
 * parse_args walks the words once, hands those of a known option to take_values and files the rest
 * as assignments or positional words. The accessors of ParsedArgs later convert the stored text
 * again without testing the result, so they rely on the checks made while parsing. Help takes a
 * separate path: make_command calls help_text, which wraps the forms after form_words has put the
 * metavars in.
 */
#include "tools/options.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>
#include <string_view>

#include "runtime/numbers.h"
#include "tools/design_args.h"

namespace dibx::cli {

namespace {

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t blank = text.find(' ', start);
    const std::size_t end = blank == std::string_view::npos ? text.size() : blank;
    // Runs of blanks give no empty words, because a word is kept only when it has at least one
    // character.
    if (end > start) words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// A lone "-" is not an option and stays a positional word. A negative number such as "-5" does
// look like an option, so it must be consumed as a value before parse_args tests it.
bool option_word(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

const OptionRow* find_row(const Syntax& syntax, std::string_view word) {
  for (const OptionRow& row : syntax.options) {
    if (word == row.name || (row.alias && word == row.alias)) return &row;
  }
  return nullptr;
}

// The fixed words of a row's metavar and whether the last of them repeat ("X Y ...").
struct Values {
  std::vector<std::string> names;
  bool repeated = false;
};
Values values_of(const OptionRow& row) {
  Values v{words_of(row.metavar)};
  // "X Y ..." becomes the names X and Y with `repeated` set, so the number of names is also the
  // size of one group.
  if (!v.names.empty() && v.names.back() == "...") {
    v.names.pop_back();
    v.repeated = true;
  }
  return v;
}

bool is_int_value(const OptionRow& row, std::size_t k) {
  if (row.type == ValueType::kInt) return true;
  // Positions past the end of the pattern are plain numbers: with "..i" only k = 2 is an int.
  return row.int_values && k < std::string_view(row.int_values).size() && row.int_values[k] == 'i';
}

// True when `text` may be value `k` of the row.
bool value_fits(const OptionRow& row, std::size_t k, const std::string& text) {
  if (is_int_value(row, k)) {
    int n = 0;
    return parse_int(text, n) && n >= row.min && n <= row.max;
  }
  double x = 0;
  switch (row.type) {
    case ValueType::kText:
      return true;
    case ValueType::kName:
      return !text.empty();
    case ValueType::kPositive:
      return parse_decimal(text, x) && std::isfinite(x) && x > 0;
    default:
      return parse_decimal(text, x) && std::isfinite(x);
  }
}

std::string int_range(const OptionRow& row) {
  std::string text = "a whole number";
  // A limit left at its default is not mentioned, so a row with only min = 1 reads "a whole number
  // from 1".
  if (row.min != INT_MIN) text += " from " + std::to_string(row.min);
  if (row.max != INT_MAX) text += " to " + std::to_string(row.max);
  return text;
}

// What the row's values must be, for the message that refuses them.
std::string value_rule(const OptionRow& row) {
  const Values v = values_of(row);
  const bool one = v.names.size() == 1 && !v.repeated;
  if (row.type == ValueType::kInt) return one ? int_range(row) : "each " + int_range(row);
  std::string rule;
  switch (row.type) {
    case ValueType::kText:
      return {};
    case ValueType::kName:
      return "not empty";
    case ValueType::kPositive:
      rule = one ? "a positive number" : "positive numbers";
      break;
    default:
      rule = one ? "a number" : "numbers";
  }
  // Int positions inside a number row are named one by one, since the general rule before them
  // does not cover their range.
  for (std::size_t k = 0; k < v.names.size(); ++k) {
    if (is_int_value(row, k)) rule += ", " + v.names[k] + ' ' + int_range(row);
  }
  if (row.ascending_pairs && v.names.size() == 4) {
    rule += ", " + v.names[0] + " < " + v.names[1] + " and " + v.names[2] + " < " + v.names[3];
  }
  if (v.repeated && v.names.size() > 1) rule += ", in groups of " + std::to_string(v.names.size());
  return rule;
}

// Reads the values of `row` after args[i]; empty on success, else the message.
std::string take_values(const OptionRow& row, const Args& args, std::size_t& i, Args& out) {
  const Values v = values_of(row);
  const std::string rule = value_rule(row);
  const std::string refusal =
      std::string(row.name) + " needs " + row.metavar + (rule.empty() ? "" : " (" + rule + ")");
  for (std::size_t k = 0; k < v.names.size(); ++k) {
    // `i` moves only past accepted words and ends on the last one, so the caller's own ++i reaches
    // the next word. Here a value may begin with '-', which is how negative numbers get through.
    if (i + 1 >= args.size() || !value_fits(row, k, args[i + 1])) return refusal;
    out.push_back(args[++i]);
  }
  if (v.repeated) {
    // The first group is already read, so `k` starts again at 0 and wraps over the names to check
    // each word against its place in the group. The first word that does not fit ends the list
    // without an error and is left for parse_args to sort.
    for (std::size_t k = 0; i + 1 < args.size() && args[i + 1] != "--" &&
                            value_fits(row, k % v.names.size(), args[i + 1]);
         ++k) {
      out.push_back(args[++i]);
    }
    // An unfinished group is refused: for "X Y ..." the words 1 2 3 leave three values, and 3 % 2
    // is 1.
    if (out.size() % v.names.size() != 0) return refusal;
  }
  if (row.ascending_pairs && out.size() == 4) {
    double x[4];
    for (int k = 0; k < 4; ++k) parse_decimal(out[k], x[k]);
    // Equal bounds are refused too, so a window always has a width and a height above zero.
    if (!(x[0] < x[1] && x[2] < x[3])) return refusal;
  }
  return {};
}

// The words of a form with every option name followed by its metavar; an option and its values
// stay one word.
std::vector<std::string> form_words(const Syntax& syntax, const char* form) {
  std::vector<std::string> out;
  for (const std::string& word : words_of(form)) {
    std::string expanded;
    std::size_t pos = 0;
    while (pos < word.size()) {
      // Each pass copies opening marks, one core word with its metavar, then closing marks.
      // "[--component]" gives "[", then "--component N", then "]". In "(--a|--b)" the '|' is no
      // closing mark, so it is left for the next pass to copy as an opening one.
      const std::size_t start = word.find_first_not_of("([|", pos);
      expanded += word.substr(pos, start - pos);
      if (start == std::string::npos) break;
      const std::size_t end = word.find_first_of(")]|", start);
      const std::string core = word.substr(start, end - start);
      expanded += core;
      if (const OptionRow* row = option_word(core) ? find_row(syntax, core) : nullptr) {
        if (*row->metavar) expanded += std::string(" ") + row->metavar;
      }
      if (end == std::string::npos) break;
      const std::size_t after = word.find_first_not_of(")]", end);
      expanded += word.substr(end, after - end);
      pos = after;
    }
    // "..." and "|" stay with the word before them, the word after "|" with both, and what
    // follows "--" with it.
    const bool glued =
        !out.empty() && (word.starts_with("...") || word == "|" || out.back().ends_with(" |") ||
                         out.back().starts_with("-- ") || out.back() == "--");
    if (glued) {
      out.back() += ' ' + expanded;
    } else {
      out.push_back(expanded);
    }
  }
  return out;
}

}  // namespace

namespace {

// Throws when `name` is no row of the syntax: a command asked about an option it does not have.
void check_row(const Syntax* syntax, const char* name) {
  // Without a syntax, as in a ParsedArgs that parse_args has not filled, no name is checked.
  if (syntax && !find_row(*syntax, name)) {
    throw std::logic_error(std::string("no option row ") + name);
  }
}

}  // namespace

bool ParsedArgs::has(const char* name) const {
  check_row(syntax, name);
  // Rows are compared by their main name, whichever spelling was typed: "-o" on the command line
  // is found as "--output". Asking for the alias itself passes check_row but matches nothing.
  return std::any_of(given.begin(), given.end(),
                     [name](const Given& g) { return std::string_view(g.row->name) == name; });
}

const Args& ParsedArgs::values(const char* name) const {
  check_row(syntax, name);
  // A static empty list, so that the returned reference stays valid when the option was not given.
  static const Args none;
  for (auto g = given.rbegin(); g != given.rend(); ++g) {
    if (std::string_view(g->row->name) == name) return g->values;
  }
  return none;
}

std::string ParsedArgs::text(const char* name, const std::string& fallback) const {
  const Args& v = values(name);
  return v.empty() ? fallback : v[0];
}

double ParsedArgs::number(const char* name, double fallback, std::size_t k) const {
  const Args& v = values(name);
  double x = fallback;
  // The fallback also serves when the option was given but has no value at place `k`.
  if (k < v.size()) parse_decimal(v[k], x);
  return x;
}

int ParsedArgs::integer(const char* name, int fallback, std::size_t k) const {
  const Args& v = values(name);
  int n = fallback;
  if (k < v.size()) parse_int(v[k], n);
  return n;
}

std::vector<double> ParsedArgs::all_numbers(const char* name) const {
  check_row(syntax, name);
  std::vector<double> out;
  for (const Given& g : given) {
    // Unlike values(), which keeps the last occurrence, this joins them all in command-line order;
    // the bounds between occurrences are lost.
    if (std::string_view(g.row->name) != name) continue;
    for (const std::string& text : g.values) {
      double x = 0;
      parse_decimal(text, x);
      out.push_back(x);
    }
  }
  return out;
}

std::vector<std::string> synopsis_lines(const char* name, const Syntax& syntax) {
  std::vector<std::string> lines;
  const std::string head = std::string("dataindexbx ") + name;
  const std::string indent(head.size() + 1, ' ');
  for (const char* form : syntax.forms) {
    std::string line = head;
    for (const std::string& word : form_words(syntax, form)) {
      // The second test holds only once a line has a word after its indent. A word too wide for
      // any line therefore gets a line of its own instead of leaving an empty one before it, and
      // the first word stays beside the command name.
      if (line.size() + 1 + word.size() > kSynopsisWidth && line.size() > indent.size()) {
        lines.push_back(line);
        line = indent + word;
      } else {
        line += ' ' + word;
      }
    }
    lines.push_back(line);
  }
  return lines;
}

std::string help_text(const char* name, const Syntax& syntax, const char* description) {
  std::string text;
  const char* lead = "usage: ";
  for (const std::string& line : synopsis_lines(name, syntax)) {
    text += lead + line + '\n';
    lead = "       ";
  }
  std::size_t width = 0;
  const auto spelling = [](const OptionRow& row) {
    std::string s = row.alias ? std::string(row.alias) + ", " + row.name : std::string(row.name);
    return *row.metavar ? s + ' ' + row.metavar : s;
  };
  // The help column starts after the longest spelling up to kSpellingWidth; a longer one has
  // its help on the next line.
  constexpr std::size_t kSpellingWidth = 28;
  for (const OptionRow& row : syntax.options) {
    if (spelling(row).size() <= kSpellingWidth) width = std::max(width, spelling(row).size());
  }
  if (!syntax.options.empty()) text += "\noptions:\n";
  for (const OptionRow& row : syntax.options) {
    std::string line = "  " + spelling(row);
    // `line` already holds two leading blanks, hence width + 2. With a width of 13, "--component
    // N" fits and its help starts at column 17, two blanks after it; a longer spelling gets a line
    // break and blanks up to that same column.
    if (line.size() > width + 2) line += '\n';
    const std::size_t start = line.rfind('\n') == std::string::npos ? 0 : line.rfind('\n') + 1;
    line.resize(start + width + 4, ' ');
    text += line + row.help + '\n';
  }
  text += '\n';
  text += description;
  if (syntax.reads_design) {
    text +=
        "\nA design file named keltra.tmp or beam.$$$ (in any directory) is a temporary file of\n"
        "the suite's programs: it is DELETED after it has been read.\n";
  }
  return text;
}

bool parse_args(const Command& self, const Args& args, ParsedArgs& out, Io io, int& status) {
  const Syntax& syntax = *self.syntax;
  out.syntax = &syntax;
  std::string problem;
  bool help = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Everything after "--" is taken as it stands, so a "--help" there is not a request for help.
    if (a == "--" && syntax.dashes) {
      out.dashes = true;
      out.after_dashes.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (a == "--help" || a == "-h") {
      help = true;
    } else if (option_word(a)) {
      // After a refusal the walk goes on, because a later --help must still win over the error.
      // Only the first problem is kept: words left behind by a refused option may cause others
      // that would mislead.
      ParsedArgs::Given given{find_row(syntax, a), {}};
      std::string refusal = given.row   ? take_values(*given.row, args, i, given.values)
                            : a == "--" ? "unexpected argument '--'"
                                        : "unknown option '" + a + "'";
      if (!refusal.empty()) {
        if (problem.empty()) problem = std::move(refusal);
        continue;
      }
      out.given.push_back(std::move(given));
    } else if (syntax.assignments && is_assignment(a)) {
      out.assignments.push_back(a);
    } else {
      // Every word in this place names a file (a design, an output, a prefix): "" names none,
      // and must not pass for "no design".
      if (a.empty() && problem.empty()) problem = "an empty file name";
      out.positional.push_back(a);
    }
  }
  // Help is settled before any problem is reported, so it works on an otherwise faulty command
  // line.
  if (help) {
    io.out << self.usage;
    status = kExitOk;
    return false;
  }
  const int most = syntax.max_positional;
  // The index `most` is the first word too many: with a limit of 1 and the words a b, the message
  // names b. The test for a negative limit must come before the cast, which would turn -1 into a
  // huge number.
  if (problem.empty() && most >= 0 && out.positional.size() > static_cast<std::size_t>(most)) {
    problem = "unexpected argument '" + out.positional[static_cast<std::size_t>(most)] + "'";
  }
  if (problem.empty() && out.positional.size() < static_cast<std::size_t>(syntax.min_positional)) {
    problem = "missing file name";
  }
  if (!problem.empty()) {
    status = usage_error(self, problem, io);
    return false;
  }
  if (!out.positional.empty()) out.file = out.positional[0];
  return true;
}

std::string read_numbers(const Args& words, std::vector<double>& out) {
  for (const std::string& word : words) {
    double x = 0;
    // Numbers before the refused word have already been added to `out`, so its content counts only
    // when the returned message is empty.
    if (!parse_decimal(word, x) || !std::isfinite(x)) return "not a number: '" + word + "'";
    out.push_back(x);
  }
  return {};
}

Command make_command(const char* name, const char* summary, const Syntax& syntax,
                     const char* description,
                     int (*run)(const Command& self, const ParsedArgs& args, Io io)) {
  // The help is built here from the rows as they stand, while only the address of `syntax` is kept
  // for parsing.
  return {name, summary, &syntax, description, run, help_text(name, syntax, description)};
}

}  // namespace dibx::cli
