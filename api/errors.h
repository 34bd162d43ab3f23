// Errors and messages of the public API.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Marks what the API library exports; everything else in it is hidden.
#define DATAINDEXBX_API __attribute__((visibility("default")))

namespace dataindexbx {

// The version of the library, "MAJOR.MINOR.PATCH".
DATAINDEXBX_API std::string version();

// A call that failed. what() is the library's own message (for a design, the parse-error
// text with its file and line), without the blank lines the library prints around it.
class DATAINDEXBX_API Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  ~Error() override;
};

// A design that could not be read, resolved or evaluated. file() is empty and line() 0 when
// the library did not say where.
class DATAINDEXBX_API DesignError : public Error {
 public:
  DesignError(const std::string& message, std::string file, int line)
      : Error(message), file_(std::move(file)), line_(line) {}
  ~DesignError() override;
  const std::string& file() const noexcept { return file_; }
  int line() const noexcept { return line_; }

 private:
  std::string file_;
  int line_;
};

// Messages the library gave during a call that did not fail it (a value it corrected, a
// file it skipped). Every call takes an optional Messages*: when given, the messages are
// appended to it; otherwise they are dropped. The API never prints anything itself.
using Messages = std::vector<std::string>;

// A symbol value given to a design or an expression: a number, or a text the evaluator reads
// (an expression or a quoted string), as NAME=VALUE after a design file on the command line.
struct SymbolValue {
  SymbolValue(double number) : is_number(true), number(number) {}
  SymbolValue(std::string text) : is_number(false), text(std::move(text)) {}
  SymbolValue(const char* text) : is_number(false), text(text) {}
  bool is_number;
  double number = 0;
  std::string text;
};

// Assignments applied after a design's own symbols, in order.
using Assignments = std::vector<std::pair<std::string, SymbolValue>>;

// Evaluates `expression` (the design file's expression language) with `symbols` defined.
// Throws Error with the evaluator's message when it does not evaluate.
DATAINDEXBX_API double evaluate(const std::string& expression, const Assignments& symbols = {},
                                Messages* messages = nullptr);

}  // namespace dataindexbx
