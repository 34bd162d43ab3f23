#include <cstdio>
#include <ostream>
#include <string>

#include "runtime/numbers.h"
#include "symbols/evaluator.h"
#include "tools/cli.h"
#include "tools/command_output.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"

namespace dibx::cli {

namespace {

int run(const Command& self, const ParsedArgs& args, Io io) {
  if (!args.dashes) return usage_error(self, "'--' must come before the expressions", io);
  if (args.after_dashes.empty()) return usage_error(self, "no expression given", io);
  const DesignSession design(self, args.text("--design"), args.assignments, io);
  if (!design) return design.status();

  // An error the library printed (a user data file that cannot be read, say) fails the run
  // even where the expression still gave a value (see run).
  int status = kExitOk;
  for (const std::string& expression : args.after_dashes) {
    const double value = eval_text(expression.c_str());
    std::string line;
    if (eval_error() == kEvalOk) {
      line = format_number(value, 17);
    } else {
      line = "error " + std::to_string(eval_error());
      status = kExitFailure;
    }
    // Messages printed by the library go through C stdio; keep the order.
    sync_output(io);
    io.out << line << '\n';
  }
  return status;
}

}  // namespace

Command eval_command() {
  static const Syntax syntax{
      .options = {{"--design", nullptr, "DESIGN.ind", "the design file to read", ValueType::kName}},
      .forms = {"[--design] [NAME=VALUE ...] -- EXPR [EXPR ...]"},
      .dashes = true,
  };
  static constexpr const char* description =
      "Reads the design file (with the assignments applied after it), or builds an in-memory\n"
      "design whose symbols are the assignments (a number is stored as a number, any other\n"
      "value as a text), evaluates each expression against it and prints\n"
      "one line per expression: the value with %.17g, or 'error K' with the evaluator's error\n"
      "kind (1 syntax, 2 missing parenthesis or comma, 3 division by zero, 4 symbols nested\n"
      "too deep). Messages of built-in functions (user data files, random numbers) are\n"
      "printed as the library prints them. Exits 1 when any expression failed or the\n"
      "library printed an error.\n";
  return make_command("eval", "evaluate expressions against a design's symbols", syntax,
                      description, run);
}

}  // namespace dibx::cli
