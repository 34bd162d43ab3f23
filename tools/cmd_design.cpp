#include <ostream>
#include <string>

#include "design/writer.h"
#include "tools/cli.h"
#include "tools/design_args.h"
#include "tools/design_file.h"

namespace dibx::cli {

namespace {
// Splits FILE... [NAME=VALUE ...] with `files` file names; false (with the usage error's status)
// on anything else.
bool split_design_args(const Command& self, const Args& args, std::size_t files, Args& positional,
                       Args& assignments, Io io, int& status) {
  for (const std::string& a : args) {
    if (!a.empty() && a[0] == '-') {
      status = usage_error(self, "unknown option '" + a + "'", io);
      return false;
    }
    if (positional.size() < files) {
      positional.push_back(a);
    } else if (is_assignment(a)) {
      assignments.push_back(a);
    } else {
      status = usage_error(self, "unexpected argument '" + a + "'", io);
      return false;
    }
  }
  if (positional.size() < files) {
    status = usage_error(self, "missing file name", io);
    return false;
  }
  return true;
}
}  // namespace

int cmd_check(const Args& args, Io io) {
  const Command& self = command("check");
  Args files, assignments;
  int status = kExitUsage;
  if (!split_design_args(self, args, 1, files, assignments, io, status)) return status;
  CircuitPtr design = load_design(self, files[0], assignments, io, status);
  if (!design) return status;
  io.out << shown(files[0]) << ": " << design_summary(*design) << '\n';
  return kExitOk;
}

int cmd_write(const Args& args, Io io) {
  const Command& self = command("write");
  Args files, assignments;
  int status = kExitUsage;
  if (!split_design_args(self, args, 2, files, assignments, io, status)) return status;
  CircuitPtr design = load_design(self, files[0], assignments, io, status);
  if (!design) return status;
  if (!circuit_write_file(design.get(), files[1].c_str())) {
    io.err << "dataindexbx write: cannot write " << shown(files[1]) << '\n';
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace dibx::cli
