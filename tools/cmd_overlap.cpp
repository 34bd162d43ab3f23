// The overlap command: an overlap monitor's test field sampled over a grid, and companion mode
// file names.
#include <complex>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fdtd/overlap_field.h"
#include "fdtd/time_monitor.h"
#include "runtime/error.h"
#include "tools/cli.h"
#include "tools/command_args.h"
#include "tools/design_file.h"

namespace dibx::cli {

namespace {

using Complex = std::complex<double>;

struct OverlapRequest {
  int monitor = 0;
  bool has_u = false, has_v = false;
  double u[2] = {0, 0}, v[2] = {0, 0};
  int nu = 0, nv = 0;
  bool absolute = false;
  bool field = false;
  bool has_companion = false;
  std::string companion;
};

std::string parse_overlap(const Args& rest, OverlapRequest& q) {
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& a = rest[i];
    if (a == "--monitor") {
      if (!take_numbers(rest, i, &q.monitor, 1)) return "--monitor needs a monitor number";
    } else if (a == "--u" || a == "--v") {
      const bool is_u = a == "--u";
      if (!take_numbers(rest, i, is_u ? q.u : q.v, 2) ||
          !take_numbers(rest, i, is_u ? &q.nu : &q.nv, 1) || (is_u ? q.nu : q.nv) < 1 ||
          (is_u ? q.nu : q.nv) > kMaxGridPoints)
        return a + " needs MIN MAX N (N a whole number from 1 to 10000000)";
      (is_u ? q.has_u : q.has_v) = true;
    } else if (a == "--absolute") {
      q.absolute = true;
    } else if (a == "--field") {
      q.field = true;
    } else if (a == "--companion") {
      if (i + 1 >= rest.size()) return "--companion needs a file name";
      q.companion = rest[++i];
      q.has_companion = true;
    } else {
      return "unknown option '" + a + "'";
    }
  }
  if (q.has_companion) {
    if (q.monitor != 0 || q.has_u || q.has_v || q.absolute || q.field)
      return "--companion goes alone";
    return {};
  }
  if (q.monitor == 0 || !q.has_u) return "give --monitor I and --u UMIN UMAX N";
  if (q.has_v && double(q.nu) * q.nv > kMaxGridPoints)
    return "--u and --v give more than 10000000 points";
  return {};
}

// n points from a to b, 1-based.
std::vector<double> points(const double range[2], int n) {
  std::vector<double> p(static_cast<std::size_t>(n) + 1, range[0]);
  for (int i = 1; i <= n && n > 1; ++i) p[i] = range[0] + (range[1] - range[0]) * (i - 1) / (n - 1);
  return p;
}

// Real and imaginary part; a negative zero prints as 0.
void put_complex(std::ostream& os, Complex value) {
  os << ' ' << format_number(value.real() + 0.0, 17) << ' '
     << format_number(value.imag() + 0.0, 17);
}

// A plane of nu x nv values with 1-based rows.
struct Plane {
  Plane(int nu, int nv)
      : cells(static_cast<std::size_t>(nu) * (nv + 1)), rows(static_cast<std::size_t>(nu) + 1) {
    for (int k = 1; k <= nu; ++k) rows[k] = &cells[static_cast<std::size_t>(k - 1) * (nv + 1)];
  }
  std::vector<Complex> cells;
  std::vector<Complex*> rows;
};

}  // namespace

int cmd_overlap(const Args& args, Io io) {
  const Command& self = command("overlap");
  std::string file;
  Args assignments, rest;
  int status = kExitUsage;
  if (!split_args(self, args, file, assignments, rest, io, status)) return status;
  OverlapRequest q;
  const std::string problem = parse_overlap(rest, q);
  if (!problem.empty()) return usage_error(self, problem, io);

  CircuitPtr design;
  if (!file.empty() || !assignments.empty() || !q.has_companion) {
    design = load_design(self, file, assignments, io, status);
    if (!design) return status;
  }
  const CurrentDesign current(design.get());
  if (q.has_companion) {
    char out[256];
    io.out << companion_mode_file(q.companion.c_str(), out) << '\n';
    return kExitOk;
  }
  sync_output(io);
  std::unique_ptr<TimeMonitorSet> set =
      run_trapped([&] { return std::make_unique<TimeMonitorSet>(design.get(), 0); },
                  std::unique_ptr<TimeMonitorSet>());
  if (!set) return kExitFailure;
  if (q.monitor < 1 || q.monitor > set->count) {
    return usage_error(self, "the design has no time monitor " + std::to_string(q.monitor), io);
  }
  const std::vector<double> u = points(q.u, q.nu);
  const int absolute = q.absolute ? 1 : 0;
  double neff = 0;
  if (!q.has_v) {
    std::vector<Complex> e(u.size()), h(u.size());
    if (q.field) {
      set->overlap_line_field(q.monitor, q.nu, u.data(), e.data(), neff, absolute);
    } else {
      set->overlap_line(q.monitor, q.nu, u.data(), e.data(), h.data(), neff, absolute);
    }
    put(io.out, "neff", neff);
    for (int k = 1; k <= q.nu; ++k) {
      io.out << format_number(u[k], 17);
      put_complex(io.out, e[k]);
      if (!q.field) put_complex(io.out, h[k]);
      io.out << '\n';
    }
    return kExitOk;
  }
  const std::vector<double> v = points(q.v, q.nv);
  Plane ex(q.nu, q.nv), ey(q.nu, q.nv), hx(q.nu, q.nv), hy(q.nu, q.nv);
  const bool ok = run_trapped(
      [&] {
        if (q.field) {
          set->overlap_plane_field(q.monitor, q.nu, q.nv, u.data(), v.data(), ex.rows.data(), neff,
                                   absolute);
        } else {
          set->overlap_plane(q.monitor, q.nu, q.nv, u.data(), v.data(), ex.rows.data(),
                             ey.rows.data(), hx.rows.data(), hy.rows.data(), neff, absolute);
        }
        return true;
      },
      false);
  if (!ok) return kExitFailure;
  put(io.out, "neff", neff);
  for (int k = 1; k <= q.nu; ++k) {
    for (int m = 1; m <= q.nv; ++m) {
      io.out << format_number(u[k], 17) << ' ' << format_number(v[m], 17);
      put_complex(io.out, ex.rows[k][m]);
      if (!q.field) {
        put_complex(io.out, ey.rows[k][m]);
        put_complex(io.out, hx.rows[k][m]);
        put_complex(io.out, hy.rows[k][m]);
      }
      io.out << '\n';
    }
  }
  return kExitOk;
}

}  // namespace dibx::cli
