#include <ostream>
#include <string>

#include "design/writer.h"
#include "geometry/context.h"
#include "geometry/extent.h"
#include "runtime/error.h"
#include "runtime/numbers.h"
#include "tools/cli.h"
#include "tools/design_args.h"
#include "tools/design_file.h"

namespace dibx::cli {

int cmd_check(const Args& args, Io io) {
  const Command& self = command("check");
  Args files, assignments;
  int status = kExitUsage;
  if (!split_design_args(self, args, 1, files, assignments, io, status)) return status;
  CircuitPtr design = load_design(self, files[0], assignments, io, status);
  if (!design) return status;
  io.out << shown(files[0]) << ": " << design_summary(*design) << '\n';
  set_geometry_circuit(design.get());  // its user tapers and layer tables
  Box box{};
  if (!run_trapped(
          [&] {
            circuit_extent(*design, box);
            return true;
          },
          false)) {
    return kExitFailure;
  }
  io.out << "extent " << format_number(box.xmin, 17) << ' ' << format_number(box.xmax, 17) << ' '
         << format_number(box.zmin, 17) << ' ' << format_number(box.zmax, 17) << '\n';
  return kExitOk;
}

int cmd_write(const Args& args, Io io) {
  const Command& self = command("write");
  Args files, assignments;
  int status = kExitUsage;
  if (!split_design_args(self, args, 2, files, assignments, io, status)) return status;
  // The design as its file has it: circuit references, expressions and placements kept.
  CircuitPtr design = load_design(self, files[0], assignments, io, status, false);
  if (!design) return status;
  if (const std::string refusal = output_refusal(files[1]); !refusal.empty()) {
    io.err << "dataindexbx write: " << refusal << '\n';
    return kExitFailure;
  }
  if (!circuit_write_file(design.get(), files[1].c_str())) {
    io.err << "dataindexbx write: cannot write " << shown(files[1]) << '\n';
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace dibx::cli
