/*
 * Sorts a command's raw arguments into design file, assignments and options, and prints results as
 * name and value lines.
 */
#include "tools/command_args.h"

#include <cstdio>
#include <ostream>

#include "tools/design_args.h"

namespace dibx::cli {

void put(std::ostream& os, const char* name, double value) {
  os << name << ' ' << format_number(value, 17) << '\n';
}

void sync_output(Io io) {
  io.out.flush();
  std::fflush(stdout);
}

bool split_args(const Command& self, const Args& args, std::string& file, Args& assignments,
                Args& rest, Io io, int& status) {
  for (const std::string& a : args) {
    if (is_assignment(a)) {
      // Once one option has been seen, every later argument except an assignment goes to rest, so
      // the 3 of `--parts 3` is not mistaken for the file.
      assignments.push_back(a);
    } else if (!rest.empty() || (!a.empty() && a[0] == '-')) {
      rest.push_back(a);
    } else if (file.empty() && assignments.empty()) {
      file = a;
    } else {
      status = usage_error(self, "unexpected argument '" + a + "'", io);
      return false;
    }
  }
  return true;
}

}  // namespace dibx::cli
