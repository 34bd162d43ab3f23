// The electrode and heater utility: set-up through the field program and the index update.
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "fdtd/electrodes.h"
#include "runtime/error.h"
#include "runtime/numbers.h"
#include "runtime/paths.h"
#include "symbols/userdata.h"
#include "tools/cli.h"
#include "tools/command_output.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"

namespace dibx::cli {
namespace {

struct ElectrodeArgs {
  bool index = false;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  int nx = 0, ny = 0;
  double z = 0;
  double base = 1;
  bool squared = false, centred = false, complex = false;
  double imag = 0;
};

// The request the options make; an empty text on success, else the usage message.
std::string read_request(const ParsedArgs& args, ElectrodeArgs& a) {
  a.index = args.has("--index");
  a.x0 = args.number("--index", 0, 0);
  a.x1 = args.number("--index", 0, 1);
  a.nx = args.integer("--index", 0, 2);
  a.y0 = args.number("--index", 0, 3);
  a.y1 = args.number("--index", 0, 4);
  a.ny = args.integer("--index", 0, 5);
  a.z = args.number("--z");
  a.base = args.number("--base", 1);
  a.squared = args.has("--squared");
  a.centred = args.has("--centred");
  a.complex = args.has("--complex");
  a.imag = args.number("--complex");
  if (a.index && double(a.nx) * a.ny > kMaxGridPoints) return "--index needs 1 to 10000000 points";
  if (a.index != args.has("--z")) return "--index and --z go together";
  if (!a.index && (a.squared || a.centred || a.complex || args.has("--base")))
    return "--base, --squared, --complex and --centred need --index";
  return {};
}

// Puts this program's own directory first on PATH for the life of the object, so that the
// field program built beside it is the one started.
class OwnDirectoryFirst {
 public:
  OwnDirectoryFirst() {
    const char* old = std::getenv("PATH");
    had_ = old != nullptr;
    if (old) old_ = old;
    const std::string dir = program_directory();
    if (dir.empty()) return;
    std::string path = dir;
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    if (had_ && !old_.empty()) path += ':' + old_;
    setenv("PATH", path.c_str(), 1);
  }
  OwnDirectoryFirst(const OwnDirectoryFirst&) = delete;
  OwnDirectoryFirst& operator=(const OwnDirectoryFirst&) = delete;
  ~OwnDirectoryFirst() {
    if (had_) {
      setenv("PATH", old_.c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }

 private:
  bool had_ = false;
  std::string old_;
};

// Prints the groups and what the set-up produced; false when a group has no result.
bool report_groups(Io io) {
  const int count = electrode_group_count();
  emit(io, "groups " + std::to_string(count));
  bool all = true;
  for (int i = 1; i <= count; ++i) {
    const ElectrodeGroup& g = *electrode_group(i);
    std::string line =
        "group " + std::to_string(i) + " pathway " + std::to_string(g.pathway) + " members";
    for (const int m : g.members) line += ' ' + std::to_string(m);
    line += " span " + format_number(g.zmin, 17) + ' ' + format_number(g.zmax, 17) + " reference " +
            format_number(g.reference_x, 17) + " result ";
    if (g.result) {
      line += std::to_string(g.result->nx) + 'x' + std::to_string(g.result->ny);
    } else {
      line += "none";
      all = false;
    }
    emit(io, line);
  }
  return all;
}

// The grid coordinates x[0..n]: n points from a to b, x[0] one step before a.
std::vector<double> axis(double a, double b, int n) {
  const double step = n > 1 ? (b - a) / (n - 1) : 0.0;
  std::vector<double> out(std::size_t(n) + 1);
  for (int i = 0; i <= n; ++i) out[std::size_t(i)] = a + (i - 1) * step;
  return out;
}

template <class T>
void print_grid(Io io, const ElectrodeArgs& a, const std::vector<double>& x,
                const std::vector<double>& y, std::vector<std::vector<T>>& rows) {
  std::vector<T*> grid(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) grid[i] = rows[i].data();
  if constexpr (std::is_same_v<T, double>) {
    electrode_add_index(a.nx, a.ny, x.data(), y.data(), grid.data(), a.z, a.centred, a.squared);
  } else {
    electrode_add_index_complex(a.nx, a.ny, x.data(), y.data(), grid.data(), a.z, a.centred,
                                a.squared);
  }
  std::string text;
  for (int i = 1; i <= a.nx; ++i) {
    const double xi =
        a.centred ? (x[std::size_t(i) - 1] + x[std::size_t(i)]) / 2 : x[std::size_t(i)];
    for (int j = 1; j <= a.ny; ++j) {
      const double yj =
          a.centred ? (y[std::size_t(j) - 1] + y[std::size_t(j)]) / 2 : y[std::size_t(j)];
      const T v = rows[std::size_t(i)][std::size_t(j)];
      text += format_number(xi, 17) + ' ' + format_number(yj, 17) + ' ';
      if constexpr (std::is_same_v<T, double>) {
        text += format_number(v, 17) + '\n';
      } else {
        text += format_number(v.real(), 17) + ' ' + format_number(v.imag(), 17) + '\n';
      }
    }
  }
  std::fflush(stdout);
  io.out << text;
  io.out.flush();
}

int run(const Command& self, const ParsedArgs& args, Io io) {
  ElectrodeArgs a;
  if (const std::string problem = read_request(args, a); !problem.empty())
    return usage_error(self, problem, io);
  const DesignSession design(self, args.file, args.assignments, io);
  if (!design) return design.status();
  bool ok = true;
  {
    const OwnDirectoryFirst path;
    sync_output(io);
    ok = run_trapped(
        [&] {
          electrode_setup();
          return true;
        },
        false);
    std::fflush(stdout);
  }
  if (!design->electrode_layers && electrode_group_count() > 0) {
    emit(io, "no electrode_layer_table: nothing was solved");
    ok = false;
  }
  ok = report_groups(io) && ok;
  if (a.index) {
    const std::vector<double> x = axis(a.x0, a.x1, a.nx), y = axis(a.y0, a.y1, a.ny);
    const std::complex<double> n(a.base, a.imag);
    if (a.complex) {
      std::vector<std::vector<std::complex<double>>> rows(
          std::size_t(a.nx) + 1,
          std::vector<std::complex<double>>(std::size_t(a.ny) + 1, a.squared ? n * n : n));
      print_grid(io, a, x, y, rows);
    } else {
      std::vector<std::vector<double>> rows(
          std::size_t(a.nx) + 1,
          std::vector<double>(std::size_t(a.ny) + 1, a.squared ? a.base * a.base : a.base));
      print_grid(io, a, x, y, rows);
    }
  }
  reset_electrode_state();
  return ok ? kExitOk : kExitFailure;
}

}  // namespace

Command electrodes_command() {
  static const Syntax syntax{
      .options = {{"--index", nullptr, "X0 X1 NX Y0 Y1 NY",
                   "fill an NX x NY index grid over [X0, X1] x [Y0, Y1]", ValueType::kNumber,
                   "..i..i", 1, kMaxGridPoints},
                  {"--z", nullptr, "Z", "the propagation position of the index change",
                   ValueType::kNumber},
                  {"--base", nullptr, "N", "the index the grid starts from (default 1)",
                   ValueType::kNumber},
                  {"--squared", nullptr, "", "the grid holds squared indexes"},
                  {"--complex", nullptr, "IMAG", "a complex grid N + i IMAG", ValueType::kNumber},
                  {"--centred", nullptr, "", "at cell midpoints"}},
      .forms = {"[DESIGN.ind] [NAME=VALUE ...] [--index --z [--base] [--squared] [--complex] "
                "[--centred]]"},
      .max_positional = 1,
  };
  static constexpr const char* description =
      "Reads the design (or builds one from the assignments) and runs the electrode set-up in\n"
      "the current directory: groups the electrodes (pathways with electrode members, then the\n"
      "electrodes of no such pathway), writes btmp.lyr and per group btmp.src in a work folder\n"
      "btmp.XXXXXX of its own (removed at the end), runs the field program poisson (looked up\n"
      "in this program's own directory first, then on PATH) and loads its result btmp.ipf.\n"
      "Prints one line per group:\n"
      "  group I pathway P members M ... span ZMIN ZMAX reference X result NXxNY|none\n"
      "With --index it then fills an NX x NY grid over [X0, X1] x [Y0, Y1] with the index N\n"
      "(default 1; N + i IMAG with --complex; squared with --squared), adds the groups' index\n"
      "change at propagation position Z (at cell midpoints with --centred) and prints one line\n"
      "per point: X Y VALUE (X Y RE IM with --complex). Numbers are printed with %.17g.\n"
      "Exits 1 when a group got no result or the library reported an error, 2 on usage.\n";
  return make_command("electrodes", "run the electrode and heater utility and update an index grid",
                      syntax, description, run);
}

}  // namespace dibx::cli
