#include <cstdio>
#include <ostream>
#include <string>

#include "design/lifetime.h"
#include "symbols/design_handle.h"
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

  CircuitPtr design;
  if (!design_file.empty()) {
    std::string error;
    design = read_design(design_file, assignments, error);
    if (!design) {
      io.err << "dataindexbx eval: "
             << (error.empty() ? "cannot read design " + design_file : error) << '\n';
      return kExitFailure;
    }
  } else {
    design.reset(circuit_create());
    if (!design) return kExitFailure;
    for (const std::string& a : assignments) {
      std::string error;
      if (!assign_symbol(*design, a, error)) return usage_error(self, error, io);
    }
  }

  set_current_design(design.get());
  struct Forget {
    ~Forget() { set_current_design(nullptr); }
  } forget;
  int status = kExitOk;
  for (++i; i < args.size(); ++i) {
    const double value = eval_text(args[i].c_str());
    char line[64];
    if (eval_error() == kEvalOk) {
      std::snprintf(line, sizeof line, "%.17g", value);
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
