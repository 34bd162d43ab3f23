#include <ostream>
#include <string>

#include "design/writer.h"
#include "tools/cli.h"
#include "tools/design_file.h"

namespace dibx::cli {

namespace {
// Splits DESIGN [NAME=VALUE ...]; false on anything else.
bool design_args(const Command& self, const Args& args, std::size_t files, Args& positional,
                 Args& assignments, Io io, int& status) {
  for (const std::string& a : args) {
    if (!a.empty() && a[0] == '-') {
      status = usage_error(self, "unknown option '" + a + "'", io);
      return false;
    }
    if (positional.size() < files) {
      positional.push_back(a);
    } else if (a.find('=') != std::string::npos) {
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

CircuitPtr read_or_report(const std::string& file, const Args& assignments, const char* name,
                          Io io) {
  std::string error;
  CircuitPtr design = read_design(file, assignments, error);
  if (!design) {
    io.err << "dataindexbx " << name << ": "
           << (error.empty() ? "cannot read design " + file : error) << '\n';
  }
  return design;
}
}  // namespace

int cmd_check(const Args& args, Io io) {
  const Command& self = command("check");
  Args files, assignments;
  int status = kExitUsage;
  if (!design_args(self, args, 1, files, assignments, io, status)) return status;
  CircuitPtr design = read_or_report(files[0], assignments, "check", io);
  if (!design) return kExitFailure;
  io.out << files[0] << ": " << design_summary(*design) << '\n';
  return kExitOk;
}

int cmd_write(const Args& args, Io io) {
  const Command& self = command("write");
  Args files, assignments;
  int status = kExitUsage;
  if (!design_args(self, args, 2, files, assignments, io, status)) return status;
  CircuitPtr design = read_or_report(files[0], assignments, "write", io);
  if (!design) return kExitFailure;
  if (!circuit_write_file(design.get(), files[1].c_str())) {
    io.err << "dataindexbx write: cannot write " << files[1] << '\n';
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace dibx::cli
