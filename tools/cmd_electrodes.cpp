// The electrode and heater utility: set-up through the field program and the index update.
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "fdtd/electrodes.h"
#include "geometry/context.h"
#include "runtime/error.h"
#include "runtime/numbers.h"
#include "runtime/paths.h"
#include "symbols/userdata.h"
#include "tools/cli.h"
#include "tools/command_args.h"
#include "tools/design_args.h"
#include "tools/design_file.h"

namespace dibx::cli {
namespace {

// The cap on printed index grids.

struct ElectrodeArgs {
  std::string file;
  Args assignments;
  bool index = false;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  int nx = 0, ny = 0;
  bool has_z = false;
  double z = 0;
  double base = 1;
  bool squared = false, centred = false, complex = false;
  double imag = 0;
};

// Parses the arguments; false with the usage error's status on anything else.
bool parse_args(const Command& self, const Args& args, ElectrodeArgs& a, Io io, int& status) {
  const auto fail = [&](const std::string& message) {
    status = usage_error(self, message, io);
    return false;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    const auto need = [&](std::size_t n) { return i + n < args.size(); };
    if (s == "--index") {
      if (!need(6) || !parse_decimal(args[i + 1], a.x0) || !parse_decimal(args[i + 2], a.x1) ||
          !parse_int(args[i + 3], a.nx) || !parse_decimal(args[i + 4], a.y0) ||
          !parse_decimal(args[i + 5], a.y1) || !parse_int(args[i + 6], a.ny))
        return fail("--index needs X0 X1 NX Y0 Y1 NY");
      if (a.nx < 1 || a.ny < 1 || double(a.nx) * a.ny > kMaxGridPoints)
        return fail("--index needs 1 to 10000000 points");
      a.index = true;
      i += 6;
    } else if (s == "--z") {
      if (!need(1) || !parse_decimal(args[i + 1], a.z)) return fail("--z needs a number");
      a.has_z = true;
      ++i;
    } else if (s == "--base") {
      if (!need(1) || !parse_decimal(args[i + 1], a.base)) return fail("--base needs a number");
      ++i;
    } else if (s == "--complex") {
      if (!need(1) || !parse_decimal(args[i + 1], a.imag)) return fail("--complex needs a number");
      a.complex = true;
      ++i;
    } else if (s == "--squared") {
      a.squared = true;
    } else if (s == "--centred") {
      a.centred = true;
    } else if (!s.empty() && s[0] == '-') {
      return fail("unknown option '" + s + "'");
    } else if (is_assignment(s)) {
      a.assignments.push_back(s);
    } else if (a.file.empty() && a.assignments.empty()) {
      a.file = s;
    } else {
      return fail("unexpected argument '" + s + "'");
    }
  }
  if (a.index != a.has_z) return fail("--index and --z go together");
  if (!a.index && (a.squared || a.centred || a.complex || a.base != 1))
    return fail("--base, --squared, --complex and --centred need --index");
  return true;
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

void emit(Io io, const std::string& line) {
  std::fflush(stdout);
  io.out << line << '\n';
  io.out.flush();
}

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

}  // namespace

int cmd_electrodes(const Args& args, Io io) {
  const Command& self = command("electrodes");
  ElectrodeArgs a;
  int status = kExitUsage;
  if (!parse_args(self, args, a, io, status)) return status;
  CircuitPtr design = load_design(self, a.file, a.assignments, io, status);
  if (!design) return status;
  set_geometry_circuit(design.get());
  const CurrentDesign current(design.get());
  bool ok = true;
  {
    const OwnDirectoryFirst path;
    io.out.flush();
    std::fflush(stdout);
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

}  // namespace dibx::cli
