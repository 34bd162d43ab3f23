// The command line of one command: its option rows, the usage generated from them and the one
// parser every command uses.
#pragma once

#include <climits>
#include <string>
#include <vector>

#include "tools/cli.h"

namespace dibx::cli {

// What a value of an option must be; checked by the parser, so a command reads it as it is.
enum class ValueType {
  kText,      // any word
  kName,      // a word that is not empty
  kInt,       // a whole decimal int within [min, max] of its row
  kNumber,    // a finite decimal number
  kPositive,  // a finite decimal number above zero
};

// One option of a command: its spellings, its values and what it does.
struct OptionRow {
  const char* name;     // "--window"
  const char* alias;    // another spelling ("-o" for "--output"), or null
  const char* metavar;  // the values, one word each ("XMIN XMAX ZMIN ZMAX"); "" for a flag; a
                        // last word "..." repeats the words before it while they read as values
  const char* help;     // one line
  ValueType type = ValueType::kText;  // of the values
  const char* int_values = nullptr;   // in a kNumber row, the values that are ints instead:
                                      // "..i" makes the third one an int within [min, max]
  int min = INT_MIN, max = INT_MAX;   // the range of int values
  bool ascending_pairs = false;       // values 1 < 2 and 3 < 4 (a window)
};

// The window of the commands that draw a design (outline, render): one row, so the same values
// and the same checks.
inline constexpr OptionRow kWindowOption{"--window",
                                         nullptr,
                                         "XMIN XMAX ZMIN ZMAX",
                                         "the window in design coordinates",
                                         ValueType::kNumber,
                                         nullptr,
                                         INT_MIN,
                                         INT_MAX,
                                         true};

struct Syntax;

// The component of the commands that look at one (probe, frame, outline): one row, numbers
// from 1 (a number beyond the design is the design's fault, see beyond_design).
inline constexpr OptionRow kComponentOption{"--component",   nullptr, "N", "the component's number",
                                            ValueType::kInt, nullptr, 1};

// The words of a command line after the command name, sorted by the command's rows.
struct ParsedArgs {
  std::string file;     // the first positional word: a design file where the command reads one
  Args positional;      // every positional word, `file` first
  Args assignments;     // NAME=VALUE words, in order (when the command takes them)
  Args after_dashes;    // the words after "--", never options
  bool dashes = false;  // "--" was given
  struct Given {
    const OptionRow* row;
    Args values;
  };
  std::vector<Given> given;        // the options, in order
  const Syntax* syntax = nullptr;  // whose rows the names below must name (a name that is no
                                   // row is a fault of the command: std::logic_error)

  // True when the option (by its name) was given.
  bool has(const char* name) const;
  // The values of its last occurrence (empty when it was not given).
  const Args& values(const char* name) const;
  // Its first value, or `fallback`.
  std::string text(const char* name, const std::string& fallback = {}) const;
  // Value `k` of its last occurrence read as a number (the parser has checked it), or `fallback`.
  double number(const char* name, double fallback = 0, std::size_t k = 0) const;
  int integer(const char* name, int fallback = 0, std::size_t k = 0) const;
  // The values of every occurrence, read as numbers.
  std::vector<double> all_numbers(const char* name) const;
};

// How a command's words are read.
struct Syntax {
  std::vector<OptionRow> options = {};
  // The synopsis forms: the words after the command name. An option's name expands to the name
  // and its metavar ("--x" -> "--x XMIN XMAX N").
  std::vector<const char*> forms = {};
  int min_positional = 0;    // positional words (before "--") the command requires...
  int max_positional = 0;    // ... and takes at most (-1: any number)
  bool assignments = true;   // NAME=VALUE words are symbol assignments, not positional words
  bool reads_design = true;  // the first positional word (or --design) names a design file
  bool dashes = false;       // values may follow "--" (else "--" is an unexpected word)
};

// The synopsis lines of a command: "dataindexbx NAME FORM", wrapped at kSynopsisWidth with
// continuation lines indented under the form; one entry per line.
inline constexpr std::size_t kSynopsisWidth = 92;
std::vector<std::string> synopsis_lines(const char* name, const Syntax& syntax);

// The help of a command: its synopsis after "usage: ", its options and `description`.
std::string help_text(const char* name, const Syntax& syntax, const char* description);

// Parses `args` by the command's syntax. The design file is the first word that is neither an
// option, an option's value nor NAME=VALUE, wherever it stands; the words after "--" are
// values. False after --help (the help printed on io.out, `status` kExitOk) or a usage error
// (printed, `status` kExitUsage).
bool parse_args(const Command& self, const Args& args, ParsedArgs& out, Io io, int& status);

// Reads `words` (the values after "--") as finite numbers into `out`; empty on success, else
// the usage message naming the first word that is not one.
std::string read_numbers(const Args& words, std::vector<double>& out);

// A command with its help generated from `syntax` (which must outlive it).
Command make_command(const char* name, const char* summary, const Syntax& syntax,
                     const char* description,
                     int (*run)(const Command& self, const ParsedArgs& args, Io io));

}  // namespace dibx::cli
