#include <cstdio>
#include <ostream>
#include <string>

#include "runtime/numbers.h"
#include "symbols/evaluator.h"
#include "tools/cli.h"
#include "tools/design_args.h"
#include "tools/design_file.h"

namespace dibx::cli {

int cmd_eval(const Args& args, Io io) {
  const Command& self = command("eval");
  std::size_t i = 0;
  std::string design_file;
  if (args.size() >= 2 && args[0] == "--design") {
    design_file = args[1];
    i = 2;
  }
  Args assignments;
  for (; i < args.size() && args[i] != "--"; ++i) {
    if (!is_assignment(args[i]))
      return usage_error(self, "unexpected argument '" + args[i] + "'", io);
    assignments.push_back(args[i]);
  }
  if (i == args.size()) return usage_error(self, "'--' must come before the expressions", io);
  if (i + 1 == args.size()) return usage_error(self, "no expression given", io);

  int status = kExitFailure;
  CircuitPtr design = load_design(self, design_file, assignments, io, status);
  if (!design) return status;

  const CurrentDesign current(design.get());
  // An error the library printed (a user data file that cannot be read, say) fails the run
  // even where the expression still gave a value (see run).
  status = kExitOk;
  for (++i; i < args.size(); ++i) {
    const double value = eval_text(args[i].c_str());
    char line[64];
    if (eval_error() == kEvalOk) {
      format_number(line, sizeof line, value, 17);
    } else {
      std::snprintf(line, sizeof line, "error %d", eval_error());
      status = kExitFailure;
    }
    // Messages printed by the library go through C stdio; keep the order.
    io.out.flush();
    std::fflush(stdout);
    io.out << line << '\n';
  }
  return status;
}

}  // namespace dibx::cli
